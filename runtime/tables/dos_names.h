// The names a drive's files are listed and typed by. A host name (UTF-8, as the system keeps
// it) that is an 8.3 name once decoded into code page 437 and put in upper case is shown as
// that ("Müller.dbf" as "MÜLLER.DBF"). Any other name (too long, a space, a character the code
// page lacks, a second period, or the same as a name shown before it) gets a short alias: the
// first letters of its name, "~" and a number, and the first three of its extension
// ("HOUSEHOLD-CHECKS.DBF" as "HOUSEH~1.DBF"). The aliases are numbered in the order of the
// host names, so the same folder always gives the same aliases.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct DosName {
  std::string host;   // the entry's name in the folder
  std::string shown;  // code page 437, upper case, 8.3
};

// The names of the entries `hostNames` of one folder, in the order of the host names.
std::vector<DosName> dosNames(std::vector<std::string> hostNames);

// The host name of the entry a name typed by the user (code page 437, any letter case) stands
// for: the entry shown by that name, else the first whose whole name, decoded, it is.
std::optional<std::string> hostNameFor(const std::vector<DosName>& names, std::string_view typed);

// The names of the entries of a folder (none when it cannot be opened). A read of the folder
// that fails is RuntimeError(kIoError) with `name`: a listing cut short is never the whole.
std::vector<std::string> folderEntries(const std::filesystem::path& dir, const std::string& name);

}  // namespace zx
