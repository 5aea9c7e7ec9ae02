// A file layer for power-cut tests, under the table and index files. Every call goes on to the
// system, and the layer keeps a trace of what was written to which file and what was synced.
// From the trace it makes the files a power cut after any prefix of the calls would leave:
//  - file data survives a cut once an fsync or fdatasync of that file returned; data written
//    since then is dropped, kept, or kept in part, one 512-byte sector at a time (a torn write);
//  - names (create, link, rename, unlink) survive once the directory was synced; of the name
//    changes since then, the first p survive, for some p (journaled directories keep their
//    order);
//  - a file nothing names is gone.
// One directory is traced; paths elsewhere pass through untraced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/file_calls.h"

namespace zx::test {

class CrashFiles : public sys::FileCalls {
 public:
  // Takes the files now in `dir` as synced and puts itself under the files.
  explicit CrashFiles(std::filesystem::path dir);
  ~CrashFiles() override;
  // Puts the system's calls back; the trace is kept.
  void stop();

  int open(const char* path, int flags, mode_t mode) override;
  // Relative to a descriptor of the traced directory: as the call on the path inside it.
  int openat(int dir, const char* name, int flags, mode_t mode) override;
  int unlinkat(int dir, const char* name, int flags) override;
  int close(int fd) override;
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override;
  int ftruncate(int fd, off_t size) override;
  int fsync(int fd) override;
  int fdatasync(int fd) override;
  int rename(const char* from, const char* to) override;
  int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) override;
  int unlink(const char* path) override;
  int mkstemp(char* pattern) override;

  // Calls recorded so far; a cut can fall after any number of them, 0 to events().
  std::size_t events() const { return trace_.size(); }
  // What the trace could not follow (a file it never saw created); empty when all is well.
  const std::vector<std::string>& surprises() const { return surprises_; }

  enum class Survival {
    kSyncedOnly,    // nothing unsynced survives
    kEverything,    // every write and name change survives (what a kill leaves)
    kNamesNotData,  // every name change survives, no unsynced data
    kFirstSector,   // every name change; of each unsynced write only its first sector
    kLaterSectors,  // every name change; of each unsynced write all but its first sector
    kSomeSectors,   // a random prefix of the name changes, a random set of sectors
  };
  // File name -> contents after a cut following the first `cut` calls.
  using Image = std::map<std::string, std::string>;
  // `identities` (optional) receives, for each file of the image, the device and inode the
  // file had while the program ran: files made from an image are new files, and what names a
  // file by its identity (the rewrite journal) must see the one it had.
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  Image image(std::size_t cut, Survival how, std::mt19937& random,
              std::map<std::string, Identity>* identities = nullptr) const;

 private:
  struct Event {
    enum Kind { kWrite, kTruncate, kSync, kName, kUnname, kRename, kSyncDir } kind;
    int inode = -1;
    std::uint64_t offset = 0;  // of a write; the size of a truncate
    std::string bytes;
    std::string name, to;
  };
  static constexpr int kDirectory = -2;

  std::string traced(const char* path) const;  // file name inside the directory, or ""
  int newInode();
  void noteIdentity(int fd);  // of the file open as `fd`, traced
  void record(Event e) { trace_.push_back(std::move(e)); }

  std::filesystem::path dir_;
  sys::FileCalls* previous_ = nullptr;
  bool installed_ = false;
  int inodes_ = 0;
  std::map<int, std::string> base_;       // inode -> synced contents at the start
  std::map<std::string, int> baseNames_;  // synced names at the start
  std::map<std::string, int> names_;      // names as the program sees them now
  std::map<int, Identity> identities_;    // inode -> the real file's device and inode
  std::map<int, int> open_;               // fd -> inode (or kDirectory)
  std::vector<Event> trace_;
  std::vector<std::string> surprises_;
};

}  // namespace zx::test
