// The system calls that open, read, map, lock, change and remove the files the program reads
// and writes (tables, indexes, report forms, folders, the printer), behind one seam. By default
// they are the system's own; a test can put a layer under the files that records them, fails them,
// shortens them or forgets what was not synced.
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace zx::sys {

// Each member is the system call of its name: same arguments, same result, same errno.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0);
  virtual int openat(int dir, const char* name, int flags, mode_t mode = 0);
  virtual int close(int fd);
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
  virtual int fdatasync(int fd);
  virtual int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags);
  virtual int rename(const char* from, const char* to);
  virtual int linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
  virtual int unlink(const char* path);
  virtual int unlinkat(int dir, const char* name, int flags);
  virtual int mkstemp(char* pattern);
  virtual int fstat(int fd, struct stat* st);
  virtual int fchmod(int fd, mode_t mode);
  virtual int stat(const char* path, struct stat* st);
  virtual int fstatat(int dir, const char* name, struct stat* st, int flags);
  virtual ssize_t pread(int fd, void* data, size_t size, off_t offset);
  // A folder's entries: the descriptor is the stream's from fdopendir on.
  virtual DIR* fdopendir(int fd);
  virtual struct dirent* readdir(DIR* dir);
  virtual int closedir(DIR* dir);
  virtual void* mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset);
  virtual int munmap(void* at, size_t length);
  virtual int flock(int fd, int operation);
  // Only the commands that take an int argument (F_DUPFD_CLOEXEC, F_GETFL, ...).
  virtual int fcntl(int fd, int command, int argument);
};

// The calls in use.
FileCalls& calls();
// Puts `layer` under the files (nullptr: the system's own again) and returns the one it
// replaces. Not thread-safe: for tests, set before the files are used.
FileCalls* install(FileCalls* layer);

}  // namespace zx::sys
