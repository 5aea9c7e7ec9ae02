// What the index's own source files share beside ndx.h: nothing else includes this.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/files/ndx.h"

namespace zx::ndx {

// A tree deeper than this is a damaged file: even 2-key blocks reach 2^64 keys.
constexpr std::uint32_t kMaxDepth = 64;
constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;

inline std::size_t pageSize() {
  static const auto size = std::size_t(::sysconf(_SC_PAGESIZE));
  return size;
}

// The header block of a new index (kBlock bytes at `h`).
void writeHeader(char* h, std::uint32_t root, std::uint32_t blocks, KeyType type, std::uint32_t len,
                 std::string_view expression);

}  // namespace zx::ndx
