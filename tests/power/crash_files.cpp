/*
 * Stands between the program and the system's file calls: nearly every override makes the real
 * call first and, if it succeeds on something in the traced directory, appends an event to the
 * trace. Events refer to files by inode numbers handed out here, so a file keeps its history
 * through renames and links. Two maps tie the calls together: names to inodes, and open
 * descriptors to inodes. The image method touches no disk; it starts from the contents and names
 * taken at construction and replays a prefix of the trace over them.
 */
#include "tests/power/crash_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zx::test {

namespace {

// Sectors are counted from the start of the file, not from the start of a write, so a short write
// can still straddle two.
constexpr std::uint64_t kSector = 512;

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurpFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path through a folder held open (/proc/self/fd/N/...), as the path of that folder now.
std::filesystem::path throughHeld(const char* path) {
  const std::string p(path), self = "/proc/self/fd/";
  if (p.rfind(self, 0) != 0) return p;
  // For "/proc/self/fd/7/A" the link "/proc/self/fd/7" is read and "A" is appended to the folder
  // it gives. With no further slash the whole path is the link.
  const std::size_t slash = p.find('/', self.size());
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::read_symlink(p.substr(0, slash), ec);
  // A descriptor of a plain file also has such a link; it is not a folder, so the path is returned
  // unchanged.
  if (ec || !std::filesystem::is_directory(folder, ec)) return p;
  return slash == std::string::npos ? folder : folder / p.substr(slash + 1);
}

// A write past the end fills the gap with zero bytes, as the file system does; the file never
// shrinks here.
void writeInto(std::string& file, std::uint64_t at, const char* data, std::size_t size) {
  if (file.size() < at + size) file.resize(at + size, '\0');
  std::memcpy(file.data() + at, data, size);
}

}  // namespace

CrashFiles::CrashFiles(std::filesystem::path dir) : dir_(std::move(dir)) {
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    int inode = newInode();
    base_[inode] = slurpFile(e.path());
    baseNames_[e.path().filename().string()] = inode;
  }
  // From here the two maps part: this one follows the program, while the base names stay as they
  // were for each replay to start from.
  names_ = baseNames_;
  previous_ = sys::install(this);
  installed_ = true;
}

CrashFiles::~CrashFiles() {
  stop();
}

// The destructor calls this again after an explicit stop; the flag keeps that second call from
// putting the old layer over one installed since.
void CrashFiles::stop() {
  if (installed_) sys::install(previous_);
  installed_ = false;
}

// Numbers start at 1, so they never meet -1 (no inode) or kDirectory.
int CrashFiles::newInode() {
  return ++inodes_;
}

void CrashFiles::noteIdentity(int fd) {
  struct stat st {};
  auto f = open_.find(fd);
  if (f != open_.end() && f->second >= 0 && ::fstat(fd, &st) == 0)
    identities_[f->second] = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

std::string CrashFiles::traced(const char* path) const {
  const std::filesystem::path p = throughHeld(path);
  if (p.parent_path().lexically_normal() != dir_.lexically_normal()) return {};
  return p.filename().string();
}

int CrashFiles::open(const char* path, int flags, mode_t mode) {
  int fd = FileCalls::open(path, flags, mode);
  if (fd < 0) return fd;
  // On Linux O_TMPFILE contains the O_DIRECTORY bit, so the full mask is compared, and before the
  // directory test below. The path is the folder itself; the file gets an inode but no name until
  // linkat gives it one.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (throughHeld(path).lexically_normal() == dir_.lexically_normal()) open_[fd] = newInode();
    noteIdentity(fd);
    return fd;
  }
  if (flags & O_DIRECTORY) {
    if (throughHeld(path).lexically_normal() == dir_.lexically_normal()) open_[fd] = kDirectory;
    return fd;
  }
  std::string name = traced(path);
  if (name.empty()) return fd;
  auto known = names_.find(name);
  if (known == names_.end()) {
    if (!(flags & O_CREAT)) surprises_.push_back("opened a file never seen: " + name);
    int inode = newInode();
    names_[name] = inode;
    record({Event::kName, inode, 0, {}, name, {}});
    open_[fd] = inode;
  } else {
    open_[fd] = known->second;
  }
  // Reopening a known file with O_TRUNC empties it without an ftruncate call, so the cut to size 0
  // is recorded here.
  if (flags & O_TRUNC) record({Event::kTruncate, open_[fd], 0, {}, {}, {}});
  noteIdentity(fd);
  return fd;
}

int CrashFiles::openat(int dir, const char* name, int flags, mode_t mode) {
  auto d = open_.find(dir);
  if (d == open_.end() || d->second != kDirectory || std::strchr(name, '/'))
    return FileCalls::openat(dir, name, flags, mode);
  return open((dir_ / name).c_str(), flags, mode);
}

int CrashFiles::unlinkat(int dir, const char* name, int flags) {
  auto d = open_.find(dir);
  if (d == open_.end() || d->second != kDirectory || std::strchr(name, '/') || flags)
    return FileCalls::unlinkat(dir, name, flags);
  return unlink((dir_ / name).c_str());
}

int CrashFiles::close(int fd) {
  // The system hands closed numbers out again; a stale entry would credit a later file's writes to
  // this inode.
  open_.erase(fd);
  return FileCalls::close(fd);
}

// Records the bytes the system took, not those asked for: if 600 of 1000 are written, the event
// holds 600.
ssize_t CrashFiles::pwrite(int fd, const void* data, size_t size, off_t offset) {
  ssize_t n = FileCalls::pwrite(fd, data, size, offset);
  auto f = open_.find(fd);
  if (n > 0 && f != open_.end() && f->second != kDirectory)
    record({Event::kWrite,
            f->second,
            std::uint64_t(offset),
            std::string(static_cast<const char*>(data), std::size_t(n)),
            {},
            {}});
  return n;
}

int CrashFiles::ftruncate(int fd, off_t size) {
  int r = FileCalls::ftruncate(fd, size);
  auto f = open_.find(fd);
  if (r == 0 && f != open_.end() && f->second != kDirectory)
    record({Event::kTruncate, f->second, std::uint64_t(size), {}, {}, {}});
  return r;
}

int CrashFiles::fsync(int fd) {
  int r = FileCalls::fsync(fd);
  auto f = open_.find(fd);
  if (r == 0 && f != open_.end())
    record({f->second == kDirectory ? Event::kSyncDir : Event::kSync, f->second, 0, {}, {}, {}});
  return r;
}

int CrashFiles::fdatasync(int fd) {
  int r = FileCalls::fdatasync(fd);
  auto f = open_.find(fd);
  // On a directory, fdatasync syncs its entries as fsync does.
  if (r == 0 && f != open_.end())
    record({f->second == kDirectory ? Event::kSyncDir : Event::kSync, f->second, 0, {}, {}, {}});
  return r;
}

int CrashFiles::rename(const char* from, const char* to) {
  int r = FileCalls::rename(from, to);
  std::string a = traced(from), b = traced(to);
  if (r != 0 || a.empty() || b.empty()) return r;
  auto known = names_.find(a);
  if (known == names_.end()) {
    surprises_.push_back("renamed a file never seen: " + a);
    return r;
  }
  int inode = known->second;
  // Only the name moves. Descriptors still open on a replaced target keep their own inode, so
  // their later writes are not credited to the new file.
  names_.erase(known);
  names_[b] = inode;
  record({Event::kRename, inode, 0, {}, a, b});
  return r;
}

int CrashFiles::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  int r = FileCalls::linkat(fromDir, from, toDir, to, flags);
  std::string b = traced(to);
  if (r != 0 || b.empty()) return r;
  int inode = -1;
  const std::string self = "/proc/self/fd/";
  // A source given as a descriptor path is an open file that may have no name, so it is found by
  // its number; other sources are found by name.
  if (std::string(from).rfind(self, 0) == 0) {
    auto f = open_.find(std::atoi(from + self.size()));
    if (f != open_.end()) inode = f->second;
  } else if (auto known = names_.find(traced(from)); known != names_.end()) {
    inode = known->second;
  }
  // Negative covers both an unknown source (-1) and a directory descriptor (-2).
  if (inode < 0) {
    surprises_.push_back(std::string("linked a file never seen: ") + from);
    return r;
  }
  names_[b] = inode;
  record({Event::kName, inode, 0, {}, b, {}});
  return r;
}

int CrashFiles::unlink(const char* path) {
  int r = FileCalls::unlink(path);
  std::string name = traced(path);
  if (r == 0 && !name.empty() && names_.erase(name)) record({Event::kUnname, -1, 0, {}, name, {}});
  return r;
}

int CrashFiles::mkstemp(char* pattern) {
  int fd = FileCalls::mkstemp(pattern);
  // Read after the call, because mkstemp writes the final name into the pattern.
  std::string name = traced(pattern);
  if (fd < 0 || name.empty()) return fd;
  int inode = newInode();
  names_[name] = inode;
  open_[fd] = inode;
  record({Event::kName, inode, 0, {}, name, {}});
  noteIdentity(fd);
  return fd;
}

CrashFiles::Image CrashFiles::image(std::size_t cut, Survival how, std::mt19937& random,
                                    std::map<std::string, Identity>* identities) const {
  // Replays the first `cut` calls: synced contents and names, and what is still unsynced.
  std::map<int, std::string> synced = base_;
  // Points into the trace, which cannot grow during this const method.
  std::map<int, std::vector<const Event*>> unsynced;
  std::map<std::string, int> names = baseNames_;
  std::vector<const Event*> renames;
  auto apply = [](std::string& file, const Event& e) {
    if (e.kind == Event::kTruncate)
      file.resize(e.offset, '\0');
    else
      writeInto(file, e.offset, e.bytes.data(), e.bytes.size());
  };
  auto rename = [](std::map<std::string, int>& n, const Event& e) {
    if (e.kind == Event::kName) n[e.name] = e.inode;
    if (e.kind == Event::kUnname) n.erase(e.name);
    if (e.kind == Event::kRename) {
      n.erase(e.name);
      n[e.to] = e.inode;
    }
  };
  for (std::size_t i = 0; i < std::min(cut, trace_.size()); ++i) {
    const Event& e = trace_[i];
    switch (e.kind) {
      case Event::kWrite:
      case Event::kTruncate:
        unsynced[e.inode].push_back(&e);
        break;
      case Event::kSync:
        // Applied in call order, since later writes may overlap earlier ones or follow a truncate.
        for (const Event* w : unsynced[e.inode]) apply(synced[e.inode], *w);
        unsynced.erase(e.inode);
        break;
      case Event::kName:
      case Event::kUnname:
      case Event::kRename:
        renames.push_back(&e);
        break;
      case Event::kSyncDir:
        for (const Event* r : renames) rename(names, *r);
        renames.clear();
        break;
    }
  }

  std::size_t keptNames = 0;
  if (how != Survival::kSyncedOnly && how != Survival::kSomeSectors) keptNames = renames.size();
  // With 3 pending changes this draws 0 to 3; the loop below then applies that many from the
  // oldest on.
  if (how == Survival::kSomeSectors) keptNames = random() % (renames.size() + 1);
  for (std::size_t i = 0; i < keptNames; ++i) rename(names, *renames[i]);

  Image out;
  for (const auto& [name, inode] : names) {
    // A copy, so the loop can tear it; a file never synced starts empty.
    std::string file = synced[inode];
    for (const Event* e : unsynced[inode]) {
      if (how == Survival::kEverything) {
        apply(file, *e);
      } else if (how != Survival::kSyncedOnly && how != Survival::kNamesNotData) {
        if (e->kind == Event::kTruncate) {
          if (how != Survival::kSomeSectors || random() % 2) apply(file, *e);
          continue;
        }
        // Each sector the write touched reached the disk or did not.
        std::uint64_t at = e->offset, end = e->offset + e->bytes.size();
        // A write of 1000 bytes at 300 is cut into 300-512, 512-1024 and 1024-1300.
        for (bool first = true; at < end; first = false) {
          std::uint64_t stop = std::min(end, (at / kSector + 1) * kSector);
          // For kFirstSector the piece is kept when it is the first, for kLaterSectors when it is
          // not. Only kSomeSectors draws from the generator.
          bool kept = how == Survival::kSomeSectors ? random() % 2 == 1
                                                    : first == (how == Survival::kFirstSector);
          if (kept) writeInto(file, at, e->bytes.data() + (at - e->offset), stop - at);
          at = stop;
        }
      }
    }
    out[name] = std::move(file);
    // Files the session never opened have no identity noted and are left out of the map.
    if (auto id = identities_.find(inode); identities && id != identities_.end())
      (*identities)[name] = id->second;
  }
  return out;
}

}  // namespace zx::test
