// The default unix VFS opens, locks and closes the files; reads, writes, truncations, sizes,
// syncs and removals are made here through the seam, and its open and close go through the
// seam too, so the seam sees every descriptor SQLite holds.
#include "runtime/files/sqlite_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/files/file_calls.h"

namespace zx::sqlite {

namespace {

sqlite3_vfs* unixVfs = nullptr;  // the default unix VFS
sqlite3_vfs seam;

// The descriptor the system VFS's open got last on this thread.
thread_local int lastOpened = -1;

int seamOpen(const char* path, int flags, int mode) {
  const int fd = sys::calls().open(path, flags, mode_t(mode));
  lastOpened = fd;
  return fd;
}
int seamClose(int fd) {
  return sys::calls().close(fd);
}

struct File {
  sqlite3_file base;
  sqlite3_file* real;  // the system VFS's file, in the space after this one
  int fd;
  const char* path;  // valid until xClose
  bool syncFolder;   // a new journal: its name reaches the disk with its first sync
};

File& of(sqlite3_file* f) {
  return *reinterpret_cast<File*>(f);
}

constexpr std::size_t realOffset() {
  return (sizeof(File) + 15) / 16 * 16;
}

// The folder that holds `path`, synced through the seam.
int syncFolderOf(const char* path) {
  std::string folder(path);
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int dir = sys::calls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return SQLITE_IOERR_DIR_FSYNC;
  const int rc =
      sys::calls().fsync(dir) == 0 || errno == EINVAL ? SQLITE_OK : SQLITE_IOERR_DIR_FSYNC;
  sys::calls().close(dir);
  return rc;
}

int xClose(sqlite3_file* f) {
  const int rc = of(f).real->pMethods->xClose(of(f).real);
  f->pMethods = nullptr;
  return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  auto* out = static_cast<char*>(buf);
  int got = 0;
  while (got < amount) {
    const ssize_t n =
        sys::calls().pread(of(f).fd, out + got, std::size_t(amount - got), off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SQLITE_IOERR_READ;
    if (n == 0) break;
    got += int(n);
  }
  if (got == amount) return SQLITE_OK;
  std::memset(out + got, 0, std::size_t(amount - got));  // as the VFS interface asks
  return SQLITE_IOERR_SHORT_READ;
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  const auto* in = static_cast<const char*>(buf);
  int put = 0;
  while (put < amount) {
    const ssize_t n =
        sys::calls().pwrite(of(f).fd, in + put, std::size_t(amount - put), off_t(offset + put));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) return SQLITE_FULL;
    if (n <= 0) return SQLITE_IOERR_WRITE;
    put += int(n);
  }
  return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  int r;
  do r = sys::calls().ftruncate(of(f).fd, off_t(size));
  while (r < 0 && errno == EINTR);
  return r == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int xSync(sqlite3_file* f, int flags) {
  const int fd = of(f).fd;
  const int r =
      (flags & SQLITE_SYNC_DATAONLY) ? sys::calls().fdatasync(fd) : sys::calls().fsync(fd);
  if (r != 0 && errno != EINVAL) return SQLITE_IOERR_FSYNC;
  if (of(f).syncFolder) {
    const int rc = syncFolderOf(of(f).path);
    if (rc != SQLITE_OK) return rc;
    of(f).syncFolder = false;
  }
  return SQLITE_OK;
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  struct stat st {};
  if (sys::calls().fstat(of(f).fd, &st) != 0) return SQLITE_IOERR_FSTAT;
  *size = st.st_size;
  return SQLITE_OK;
}

int xLock(sqlite3_file* f, int level) {
  return of(f).real->pMethods->xLock(of(f).real, level);
}
int xUnlock(sqlite3_file* f, int level) {
  return of(f).real->pMethods->xUnlock(of(f).real, level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return of(f).real->pMethods->xCheckReservedLock(of(f).real, out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return of(f).real->pMethods->xFileControl(of(f).real, op, arg);
}
int xSectorSize(sqlite3_file* f) {
  return of(f).real->pMethods->xSectorSize(of(f).real);
}
int xDeviceCharacteristics(sqlite3_file* f) {
  return of(f).real->pMethods->xDeviceCharacteristics(of(f).real);
}

// Version 1: no shared memory (no WAL) and no mapped reads, so every access is a call above.
const sqlite3_io_methods methods = {1,
                                    xClose,
                                    xRead,
                                    xWrite,
                                    xTruncate,
                                    xSync,
                                    xFileSize,
                                    xLock,
                                    xUnlock,
                                    xCheckReservedLock,
                                    xFileControl,
                                    xSectorSize,
                                    xDeviceCharacteristics,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File& file = of(f);
  f->pMethods = nullptr;
  // The system's file lies realOffset() bytes into SQLite's allocation, a multiple of its
  // alignment.
  static_assert(realOffset() % alignof(sqlite3_file) == 0);
  file.real =
      static_cast<sqlite3_file*>(static_cast<void*>(reinterpret_cast<char*>(f) + realOffset()));
  file.path = name;
  lastOpened = -1;
  const int rc = unixVfs->xOpen(unixVfs, name, file.real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  file.fd = lastOpened;
  if (file.fd < 0) {  // a descriptor the system VFS kept from before: not one the seam knows
    file.real->pMethods->xClose(file.real);
    return SQLITE_CANTOPEN;
  }
  const int journal = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;
  file.syncFolder = name && (flags & SQLITE_OPEN_CREATE) && (flags & journal);
  f->pMethods = &methods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (sys::calls().unlink(name) != 0)
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  return syncDir ? syncFolderOf(name) : SQLITE_OK;
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return unixVfs->xAccess(unixVfs, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return unixVfs->xFullPathname(unixVfs, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
  return unixVfs->xDlOpen(unixVfs, name);
}
void xDlError(sqlite3_vfs*, int size, char* out) {
  unixVfs->xDlError(unixVfs, size, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return unixVfs->xDlSym(unixVfs, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) {
  unixVfs->xDlClose(unixVfs, handle);
}
int xRandomness(sqlite3_vfs*, int size, char* out) {
  return unixVfs->xRandomness(unixVfs, size, out);
}
int xSleep(sqlite3_vfs*, int micro) {
  return unixVfs->xSleep(unixVfs, micro);
}
int xCurrentTime(sqlite3_vfs*, double* now) {
  return unixVfs->xCurrentTime(unixVfs, now);
}
int xGetLastError(sqlite3_vfs*, int size, char* out) {
  return unixVfs->xGetLastError(unixVfs, size, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return unixVfs->xCurrentTimeInt64(unixVfs, now);
}

void registerSeam() {
  unixVfs = sqlite3_vfs_find("unix");
  if (!unixVfs || unixVfs->iVersion < 3 || !unixVfs->xSetSystemCall) return;
  // The system VFS's own open and close (its other calls on the file are not used): the seam
  // sees each descriptor SQLite opens, and its end.
  unixVfs->xSetSystemCall(unixVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(seamOpen));
  unixVfs->xSetSystemCall(unixVfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(seamClose));
  seam = {};
  seam.iVersion = 2;
  seam.szOsFile = int(realOffset()) + unixVfs->szOsFile;
  seam.mxPathname = unixVfs->mxPathname;
  seam.zName = "zx-seam";
  seam.xOpen = xOpen;
  seam.xDelete = xDelete;
  seam.xAccess = xAccess;
  seam.xFullPathname = xFullPathname;
  seam.xDlOpen = xDlOpen;
  seam.xDlError = xDlError;
  seam.xDlSym = xDlSym;
  seam.xDlClose = xDlClose;
  seam.xRandomness = xRandomness;
  seam.xSleep = xSleep;
  seam.xCurrentTime = xCurrentTime;
  seam.xGetLastError = xGetLastError;
  seam.xCurrentTimeInt64 = xCurrentTimeInt64;
  sqlite3_vfs_register(&seam, 0);
}

}  // namespace

const char* seamVfs() {
  static std::once_flag once;
  std::call_once(once, registerSeam);
  return seam.zName;  // null without the system VFS: SQLite's default then
}

}  // namespace zx::sqlite
