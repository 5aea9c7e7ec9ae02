#include "runtime/tables/drives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/tables/dos_names.h"
#include "runtime/core/errors.h"
#include "runtime/core/value.h"
#include "runtime/files/file_calls.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

// A name that stays inside the drive's directory: no separators, not "." or "..", no NUL.
bool flatName(std::string_view file) {
  if (file.empty() || file == "." || file == "..") return false;
  // The length 4 is given because the set holds a NUL, where a plain literal would end and lose
  // the colon.
  return file.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos;
}

// An 8.3 name: 1-8 characters, optionally a period and 0-3 more, of the characters a DOS
// file name may hold.
bool eightDotThree(std::string_view file) {
  auto legal = [](char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') ||
           std::string_view("_-$~!#%&'()@^{}`").find(c) != std::string_view::npos;
  };
  // Split at the first period, so in "A.B.C" the extension is "B.C", and its period fails the
  // character test.
  std::size_t dot = file.find('.');
  std::string_view base = file.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  return std::all_of(base.begin(), base.end(), legal) && std::all_of(ext.begin(), ext.end(), legal);
}

}  // namespace

Drives::Drives(const std::map<char, fs::path>& map, char start) : default_(upperAscii(start)) {
  for (const auto& [letter, dir] : map) map_[upperAscii(letter)] = dir;
}

Drives::Held::~Held() {
  if (fd >= 0) sys::calls().close(fd);
}

// The folder opened once; its path from then on is the descriptor's own (/proc/self/fd/N), so
// that every open on the drive starts from the folder held, and what it reaches is checked by
// descriptor against that folder. Without /proc the folder is found by its name each time.
std::shared_ptr<const Drives::Held> Drives::hold(char drive) const {
  auto it = held_.find(drive);
  if (it != held_.end()) return it->second;
  auto m = map_.find(drive);
  if (m == map_.end()) return nullptr;
  const int fd = sys::calls().open(m->second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;  // not ready now: held when it is
  auto held = std::make_shared<Held>();
  held->fd = fd;
  const fs::path beneath = "/proc/self/fd/" + std::to_string(fd);
  struct stat a {
  }, b{};
  if (sys::calls().stat(beneath.c_str(), &a) == 0 && sys::calls().fstat(fd, &b) == 0 &&
      a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    held->beneath = beneath;
  else
    return nullptr;
  held_[drive] = held;
  return held;
}

std::map<char, fs::path> Drives::fromEnvironment() {
  std::map<char, fs::path> map;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) map['C'] = cwd;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("ZORBIX_DRIVE_") + c;
    // Runs after C got the working directory, so ZORBIX_DRIVE_C replaces it; an empty variable
    // counts as unset.
    if (const char* v = std::getenv(var.c_str()); v && *v) map[c] = v;
  }
  return map;
}

void Drives::setDefault(std::string_view answer) {
  if (!answer.empty()) default_ = upperAscii(answer[0]);
}

// The drive's folder by its name while the name still leads to the folder held; once it leads
// elsewhere (the folder renamed, its path made a link), by the held descriptor.
std::optional<fs::path> Drives::readyDirectory(char drive) const {
  auto it = map_.find(upperAscii(drive));
  std::error_code ec;
  if (it == map_.end()) return std::nullopt;
  if (auto held = hold(it->first)) {
    struct stat now {
    }, named{};
    // A folder removed since is a drive that is no longer ready.
    if (sys::calls().fstat(held->fd, &now) != 0 || now.st_nlink == 0) return std::nullopt;
    if (sys::calls().stat(it->second.c_str(), &named) == 0 && named.st_dev == now.st_dev &&
        named.st_ino == now.st_ino)
      return it->second;
    return held->beneath;
  }
  if (!fs::is_directory(it->second, ec)) return std::nullopt;
  return it->second;
}

fs::path Drives::directory(char drive) const {
  std::optional<fs::path> dir = readyDirectory(drive);
  if (!dir) throw RuntimeError(kDriveNotReady, std::string(1, upperAscii(drive)) + ":");
  return *std::move(dir);
}

fs::path Drives::folderOf(std::string_view name) const {
  const fs::path dir = directory(split(name).drive);
  auto held = hold(split(name).drive);
  return held ? held->beneath : dir;
}

Drives::Name Drives::split(std::string_view name) const {
  if (name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0]))
    return {upperAscii(name[0]), std::string(name.substr(2))};
  return {default_, std::string(name)};
}

std::string Drives::withExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  // The search starts after the drive: "b:dfile" gains the extension, while "dfile." already has a
  // period and stays as it is.
  std::size_t start = (s.size() >= 2 && s[1] == ':' && isAsciiLetter(s[0])) ? 2 : 0;
  if (s.find('.', start) == std::string::npos) s += ext;
  return s;
}

std::optional<fs::path> Drives::find(std::string_view name) const {
  Name n = split(name);
  std::optional<fs::path> ready = readyDirectory(n.drive);
  if (!ready) throw RuntimeError(kDriveNotReady, upper(name));
  const fs::path& dir = *ready;
  if (!flatName(n.file)) return std::nullopt;
  std::error_code ec;
  fs::path exact = dir / cp437ToUtf8(n.file);
  if (fs::is_regular_file(exact, ec)) return inside(dir, exact, name);
  // Letter case ignored, and the names the listing shows (aliases, decoded names) accepted.
  std::optional<std::string> entry = hostNameFor(dosNames(folderEntries(dir, upper(name))), n.file);
  if (!entry || !fs::is_regular_file(dir / *entry, ec)) return std::nullopt;
  return inside(dir, dir / *entry, name);
}

bool Drives::within(const fs::path& dir, const fs::path& file) {
  std::error_code ec;
  fs::path home = fs::canonical(dir, ec);
  if (ec) return false;
  fs::path target = fs::weakly_canonical(file, ec);
  if (ec) return false;
  // Compares whole path components, so /data/bc is not inside /data/b; the folder itself does not
  // count as inside either.
  auto [h, t] = std::mismatch(home.begin(), home.end(), target.begin(), target.end());
  return h == home.end() && t != target.end();
}

// A name typed by the user stays in the drive's folder; so must what it resolves to, or a link
// would let a register be read from, or an append land in, any folder of the system.
fs::path Drives::inside(const fs::path& dir, const fs::path& file, std::string_view name) {
  if (!within(dir, file)) throw RuntimeError(kOutsideDrive, upper(name));
  return file;
}

fs::path Drives::forCreate(std::string_view name) const {
  Name n = split(name);
  std::optional<fs::path> ready = readyDirectory(n.drive);
  if (!ready) throw RuntimeError(kDriveNotReady, upper(name));
  const fs::path& dir = *ready;
  if (!flatName(n.file) || !eightDotThree(n.file)) throw RuntimeError(kBadFileName, upper(name));
  // An existing "dfile.dbf" is reused under its own spelling, so no second "DFILE.DBF" appears
  // beside it where the system tells case apart.
  if (auto existing = find(name)) return *existing;
  return dir / upper(n.file);
}

}  // namespace zx
