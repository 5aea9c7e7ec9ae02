// Low-level file I/O the file formats and the tables share: whole reads and writes, syncs,
// files written whole through a temporary, locks, and the signals held off around a change
// that must not be cut in two. Every call on a file (read, write, lock, stat) goes through the
// seam of file_calls.h; errors are RuntimeErrors that name the file as the caller gave it.
#pragma once

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace zx::io {

// pread of the whole buffer, retried on EINTR and after a read that returned fewer bytes; the
// bytes read, fewer than `size` at the end of the file or when a read fails.
std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset);
// The same, a failed read (EIO, ...) as RuntimeError(kIoError) with `name`: fewer bytes than
// `size` then means the end of the file, never a read that went wrong.
std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset,
                   const std::string& name);
// pwrite of the whole buffer, retried on EINTR. RuntimeError(kDiskFull/kReadOnly/kIoError)
// with `name` when the bytes cannot all be written.
void writeFully(int fd, const void* data, std::size_t size, std::uint64_t offset,
                const std::string& name);
// The file's data on disk (fdatasync); a file system that cannot sync is no error.
void syncData(int fd, const std::string& name);
// A new name (link or rename) or a removal reaches the disk only with its directory: syncs
// the directory that holds `file`. RuntimeError with `name` when the sync fails (a file
// system that cannot sync directories is no error).
void syncDirectory(const std::filesystem::path& file, const std::string& name);
// The same for a folder open as `dir`.
void syncFolder(int dir, const std::string& name);
// errno of a failed write -> the runtime's error number.
int writeErrorNumber(int err);
// errno of a failed open for reading -> the runtime's error number (missing, not permitted,
// any other failure).
int openErrorNumber(int err);

// True when the file open as `fd` (opened by the name `path`) lies inside the folder `dir`,
// links followed: the file that was opened is checked, not the name, so a link swapped between
// a check by name and the open cannot lead out. With an empty `dir`, true.
bool openedInside(int fd, const std::filesystem::path& path, const std::filesystem::path& dir);
// The same, as RuntimeError(kOutsideDrive) with `name` (`fd` closed) when it is not.
void checkOpenedInside(int fd, const std::filesystem::path& path, const std::filesystem::path& dir,
                       const std::string& name);

// Device and inode agree: both name the same file.
bool sameFile(int fd, int other);
bool sameFile(int fd, const std::filesystem::path& other);

// An exclusive advisory lock (flock) on one file, held while the object lives. Every copy of
// the program locks the table it works on, and a file another copy holds locked is never
// replaced or erased.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file at `path` before it is replaced or erased: an empty lock when there is no
  // file there; RuntimeError(kFileInUse) with `name` when another open file holds it.
  // `inside`: the folder the file must lie in (RuntimeError(kOutsideDrive) otherwise).
  static FileLock take(const std::filesystem::path& path, const std::string& name,
                       const std::filesystem::path& inside = {});
  // The lock already held through `fd`, shared so that it outlives that descriptor.
  static FileLock share(int fd);
  bool held() const { return fd_ >= 0; }
  // True when this lock is on the file that `fd`, or the name `path`, stands for.
  bool coversFd(int fd) const;
  bool covers(const std::filesystem::path& path) const;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Writes `bytes` to a new temporary file in `target`'s directory, syncs it and renames it over
// `target`, then syncs the directory. Throws RuntimeError(kCannotCreate/kDiskFull/...) with
// `name`; the target is untouched on failure.
class TempFile {
 public:
  TempFile(const std::filesystem::path& target, std::string name);
  ~TempFile();  // removes the temporary file unless committed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  void write(const void* data, std::size_t size);
  // Overwrites bytes already written (at `offset` from the start).
  void writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Locks the file being written, so that it is locked from the moment its name appears.
  FileLock lockNew();
  void commit();

 private:
  std::filesystem::path target_, temp_;
  std::string name_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;  // bytes written to the file so far
  void flush();
  void startWriteback(std::uint64_t offset, std::size_t size);
};

// Removes the file at `path` and syncs its directory, so the removal is on disk before what
// the caller writes next. A file already gone is no error; RuntimeError(kReadOnly/kIoError)
// with `name` otherwise.
void removeFile(const std::filesystem::path& path, const std::string& name);

// Copies `size` bytes out of a mapping of a file. False when the file was cut short under the
// mapping (by a program that ignores the lock): the access faults with SIGBUS, which is caught
// during the copy only, whatever the mapping's size.
bool copyFromMapping(void* to, const void* from, std::size_t size);
// The same for a run of copies under one guard: piece i is `size` bytes from `from[i]` to
// `to + i * size`. The number of pieces copied whole: `n`, or fewer when the file was cut
// short under the mapping at the next one.
std::size_t copyRunFromMapping(char* to, const char* const* from, std::size_t n, std::size_t size);

// Ignore SIGXFSZ so a file size limit is an error, not the end of the program.
void ignoreFileSizeSignal();

// While it lives, the signals a user sends to end the program (SIGINT, SIGTERM, SIGHUP) are
// held off, so that they cannot land between two writes that belong together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace zx::io
