// A field's text as it lies in a record, for the commands' readers of a record's bytes.
#pragma once

#include <string>
#include <string_view>

namespace zx::cli {

// Text as it lies in a record: followed by more bytes than any reader looks past it.
struct InRecord {
  std::string bytes;
  explicit InRecord(const std::string& field) : bytes(field + std::string(64, '#')) {}
  std::string_view field(std::size_t n) const { return {bytes.data(), n}; }
};

}  // namespace zx::cli
