// The register's code page 437 text as UTF-8, for the companion commands' output.
#pragma once

#include <string>
#include <string_view>

namespace zx::cli {

// Code page 437 text as UTF-8, trailing and leading blanks removed.
std::string utf8(std::string_view cp437);
void appendUtf8(std::string& out, std::string_view cp437);
// The same written at `p`, at most three bytes for each byte of `cp437`; returns the end.
char* putUtf8(char* p, std::string_view cp437);

}  // namespace zx::cli
