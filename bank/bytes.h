// The statement file's bytes and their character set.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zx::bank {

// The file's bytes, at most kStatementMaxBytes of them. Only a regular file is read (a FIFO or
// device is refused without waiting on it).
std::string statementBytes(const std::filesystem::path& path);
std::string fromWindows1252(std::string_view s);
// The text as UTF-8: as it is when it is valid UTF-8, else read as Windows-1252 (what banks'
// downloads that are not UTF-8 are written in), with a warning.
std::string asUtf8(std::string_view bytes, const std::string& file,
                   std::vector<std::string>& warnings);

}  // namespace zx::bank
