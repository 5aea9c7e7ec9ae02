// The CSV reader (libcsv): the header row found among the first rows, the columns by their
// usual names or as named, one date order for the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/statement.h"

namespace zx::bank {

// The statement in `text` (UTF-8); `warnings` are the reader's so far.
Statement readCsv(std::string_view text, const std::string& file, const ReadOptions& options,
                  std::vector<std::string> warnings);

}  // namespace zx::bank
