// Amounts in cents and whole numbers as the companion commands write them.
#pragma once

#include <cstdint>
#include <string>

namespace zx::cli {

// Amounts in cents as "-45.10".
std::string money(std::int64_t cents);
void appendMoney(std::string& out, std::int64_t cents);

// The same written at `p` (at most 21 bytes), and a whole number as "-101" (at most 20 bytes);
// each returns the end. Written front to back in place: a pass writes millions of them.
char* putMoney(char* p, std::int64_t cents);
char* putInt(char* p, std::int64_t v);
// How many bytes putInt writes for `v`.
std::size_t intLength(std::int64_t v);

}  // namespace zx::cli
