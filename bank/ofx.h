// The OFX and QFX reader: SGML 1.x and XML 2.x alike, elements in whatever order the bank
// wrote them.
#pragma once

#include <string>
#include <vector>

#include "bank/statement.h"

namespace zx::bank {

// The statement of the register's account in `text` (UTF-8); `warnings` are the reader's so far.
Statement readOfx(const std::string& text, const std::string& file, const ReadOptions& options,
                  std::vector<std::string> warnings);

}  // namespace zx::bank
