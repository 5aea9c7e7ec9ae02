// The files of a drive: FILE(), ERASE, SET DEFAULT, the drive's tables read for their
// listing, and the claim on a file before it is replaced or erased.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/core/codepage.h"
#include "runtime/tables/dos_names.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"
#include "runtime/tables/tables.h"
#include "runtime/tables/tables_impl.h"

namespace zx {

namespace fs = std::filesystem;

// Before the file at `path` is replaced or erased: the runtime's "in use" error when another
// copy of the program (or this one's open or kept table) holds it, else a lock that keeps
// the other copies off it until the change is in place. `keptReplaceable`: the kept table
// may be replaced (COPY TO), and no lock is needed for it.
io::FileLock Tables::Impl::claim(const fs::path& path, const std::string& name,
                                 bool keptReplaceable) {
  if (kept.covers(path)) {
    if (keptReplaceable) return {};
    throw RuntimeError(kFileInUse, name);
  }
  return io::FileLock::take(path, name, path.parent_path());
}

bool Tables::file(std::string_view name) const {
  return impl_->drives.find(name).has_value();
}

void Tables::erase(std::string_view name) {
  auto path = impl_->drives.find(name);
  if (!path) throw RuntimeError(kFileNotFound, upper(name));
  if (impl_->table && impl_->table->sameFile(*path)) throw RuntimeError(kFileInUse, upper(name));
  const io::FileLock claimed = impl_->claim(*path, upper(name), false);
  // Erasing the controlling index drops it from use first.
  if (impl_->hasIndex()) {
    std::error_code ec;
    if (fs::equivalent(*path, impl_->indexPath, ec)) impl_->closeIndex();
  }
  // Removed and its folder synced: the removal is on disk before ERASE is reported done.
  io::removeFile(*path, upper(name));
}

void Tables::setDefault(std::string_view drive) {
  impl_->drives.setDefault(drive);
}

namespace {

// The header of the .DBF file at `path` (inside the drive's folder `dir`), as the listing shows
// it.
TableFile readTableFile(const fs::path& dir, const std::string& shown, const fs::path& path) {
  TableFile file;
  file.name = shown;
  // A link to a file outside the drive's folder is not read.
  int fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || !io::openedInside(fd, path, dir) || sys::calls().fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    if (fd >= 0) sys::calls().close(fd);
    file.state = TableFile::kCannotOpen;
    return file;
  }
  std::string head(65536 + 32, '\0');
  // A read that fails leaves too few bytes for a header: the file shows as one not readable.
  std::size_t got = io::readAt(fd, head.data(), head.size(), 0);
  sys::calls().close(fd);
  file.size = std::uint64_t(st.st_size);
  const dbf::CheckedHeader c = dbf::checkHeader(reinterpret_cast<const std::uint8_t*>(head.data()),
                                                got, std::uint64_t(st.st_size));
  if (c.refusal) {
    file.state = TableFile::kNotReadable;
    return file;
  }
  file.records = c.header.count;
  file.month = c.header.month, file.day = c.header.day, file.year = c.header.year;
  return file;
}

}  // namespace

DriveTables Tables::tableFiles() const {
  fs::path dir = impl_->drives.directory(impl_->drives.defaultDrive());
  std::vector<std::pair<std::string, fs::path>> found;
  // Each file by the name the user can type back: its own, decoded, or its alias.
  const std::string drive(1, impl_->drives.defaultDrive());
  for (const DosName& n : dosNames(folderEntries(dir, drive + ":"))) {
    const std::optional<std::string> whole = utf8ToCp437Exactly(n.host);
    const std::string full = upper(whole ? *whole : n.shown);
    std::error_code fec;
    // Anything but a directory is listed; what cannot be opened says so.
    if (full.size() > 4 && full.ends_with(".DBF") && n.shown.ends_with(".DBF") &&
        !fs::is_directory(dir / n.host, fec))
      found.emplace_back(n.shown, dir / n.host);
  }
  std::sort(found.begin(), found.end());
  DriveTables tables;
  for (const auto& [shown, path] : found) tables.files.push_back(readTableFile(dir, shown, path));
  struct statvfs vfs {};
  tables.freeBytes = ::statvfs(dir.c_str(), &vfs) == 0
                         ? std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize)
                         : 0;
  return tables;
}

}  // namespace zx
