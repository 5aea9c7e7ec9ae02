/*
 * Forwards each file operation to the system call of the same name and keeps one process-wide
 * pointer to the object that receives them. Callers reach it through calls(), so a subclass passed
 * to install() sees every operation made that way from then on. Nothing here retries or translates
 * errors: results and errno pass straight to the caller.
 */
#include "runtime/files/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx::sys {

namespace {
FileCalls systemCalls;
// Never null, since install() turns nullptr into &systemCalls; calls() relies on that and
// dereferences it unchecked.
FileCalls* current = &systemCalls;
}  // namespace

// The leading :: matters in all these bodies: a bare open(...) would find the member itself and
// recurse without end.
int FileCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int FileCalls::openat(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}
int FileCalls::close(int fd) {
  return ::close(fd);
}
// May write fewer bytes than asked, or fail with EINTR; writeFully loops over both.
ssize_t FileCalls::pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}
ssize_t FileCalls::write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
int FileCalls::ftruncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}
int FileCalls::fsync(int fd) {
  return ::fsync(fd);
}
int FileCalls::fdatasync(int fd) {
  return ::fdatasync(fd);
}
int FileCalls::sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  return ::sync_file_range(fd, offset, size, flags);
}
int FileCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileCalls::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return ::linkat(fromDir, from, toDir, to, flags);
}
int FileCalls::unlink(const char* path) {
  return ::unlink(path);
}
int FileCalls::unlinkat(int dir, const char* name, int flags) {
  return ::unlinkat(dir, name, flags);
}
// Overwrites the trailing XXXXXX of `pattern` with the name it chose, so the buffer must be
// writable; TempFile reads the name back from it.
int FileCalls::mkstemp(char* pattern) {
  return ::mkstemp(pattern);
}
int FileCalls::fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}
int FileCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileCalls::stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}
int FileCalls::fstatat(int dir, const char* name, struct stat* st, int flags) {
  return ::fstatat(dir, name, st, flags);
}
ssize_t FileCalls::pread(int fd, void* data, size_t size, off_t offset) {
  return ::pread(fd, data, size, offset);
}
DIR* FileCalls::fdopendir(int fd) {
  return ::fdopendir(fd);
}
// Null means either the end or an error; only errno, set to 0 beforehand, tells them apart.
struct dirent* FileCalls::readdir(DIR* dir) {
  return ::readdir(dir);
}
int FileCalls::closedir(DIR* dir) {
  return ::closedir(dir);
}
// Failure is MAP_FAILED, not null.
void* FileCalls::mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(at, length, protection, flags, fd, offset);
}
int FileCalls::munmap(void* at, size_t length) {
  return ::munmap(at, length);
}
int FileCalls::flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int FileCalls::fcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}

FileCalls& calls() {
  return *current;
}

// The layer is not owned and must outlive its use. The result is never null, so passing it back
// restores the earlier state: after install(&a), install(nullptr) returns &a.
FileCalls* install(FileCalls* layer) {
  FileCalls* old = current;
  current = layer ? layer : &systemCalls;
  return old;
}

}  // namespace zx::sys
