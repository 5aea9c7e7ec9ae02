#include "runtime/tables/dos_names.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"

namespace zx {

namespace {

// A character a DOS file name may hold: letters, digits, some punctuation, and the code
// page's characters above 127.
bool legal(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("_-$~!#%&'()@^{}`").find(c) != std::string_view::npos;
}

bool allLegal(std::string_view s) {
  return std::all_of(s.begin(), s.end(), legal);
}

// The name itself when it is an 8.3 name once decoded and put in upper case.
std::optional<std::string> asEightDotThree(std::string_view host) {
  std::optional<std::string> decoded = utf8ToCp437Exactly(host);
  if (!decoded) return std::nullopt;
  const std::string name = upper(*decoded);
  const std::size_t dot = name.find('.');
  const std::string_view base = std::string_view(name).substr(0, dot);
  const std::string_view ext =
      dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || !allLegal(base) || !allLegal(ext))
    return std::nullopt;
  return name;
}

std::string legalPart(std::string_view s, std::size_t most) {
  std::string out;
  for (char c : s)
    if (out.size() < most && legal(c)) out += c;
  return out;
}

// The first free alias of a name: up to six letters of its name, "~n", up to three of its
// extension (a character the code page lacks as "_").
std::string alias(std::string_view host, const std::set<std::string>& taken) {
  const std::string name = upper(utf8ToCp437(host, '_'));
  const std::size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  std::string base = legalPart(std::string_view(name).substr(0, hasExt ? dot : name.size()), 6);
  if (base.empty()) base = "_";
  const std::string ext =
      hasExt ? legalPart(std::string_view(name).substr(dot + 1), 3) : std::string();
  for (int n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    std::string candidate = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
    if (!ext.empty()) candidate += "." + ext;
    if (!taken.contains(candidate)) return candidate;
  }
}

}  // namespace

std::vector<DosName> dosNames(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  std::vector<DosName> names;
  names.reserve(hostNames.size());
  std::set<std::string> taken;
  // The 8.3 names first, so that no alias takes a name a file already has.
  std::vector<bool> needsAlias(hostNames.size(), false);
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    std::optional<std::string> own = asEightDotThree(hostNames[i]);
    needsAlias[i] = !own || !taken.insert(*own).second;
    names.push_back({hostNames[i], own ? *own : std::string()});
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!needsAlias[i]) continue;
    names[i].shown = alias(names[i].host, taken);
    taken.insert(names[i].shown);
  }
  return names;
}

std::optional<std::string> hostNameFor(const std::vector<DosName>& names, std::string_view typed) {
  const std::string wanted = upper(typed);
  for (const DosName& n : names)
    if (n.shown == wanted) return n.host;
  for (const DosName& n : names) {
    std::optional<std::string> decoded = utf8ToCp437Exactly(n.host);
    if (decoded && upper(*decoded) == wanted) return n.host;
  }
  return std::nullopt;
}

std::vector<std::string> folderEntries(const std::filesystem::path& dir, const std::string& name) {
  std::vector<std::string> out;
  const int fd = sys::calls().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = sys::calls().fdopendir(fd);
  if (!d) {
    sys::calls().close(fd);
    return out;
  }
  for (;;) {
    errno = 0;
    const struct dirent* e = sys::calls().readdir(d);
    if (!e) break;
    const std::string_view entry = e->d_name;
    if (entry != "." && entry != "..") out.emplace_back(entry);
  }
  const int err = errno;
  sys::calls().closedir(d);
  if (err != 0) throw RuntimeError(kIoError, name);
  return out;
}

}  // namespace zx
