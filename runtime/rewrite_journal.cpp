// Journal layout: "ZXJ1", offset (8 bytes), length (4), the bytes before, the bytes after, then
// a checksum (8) of all that, integers little-endian. It lives beside the file under a hidden
// name only while a rewrite is under way.
#include "runtime/rewrite_journal.h"

#include <fcntl.h>

#include <cerrno>

#include "runtime/bytes.h"
#include "runtime/errors.h"
#include "runtime/file_calls.h"
#include "runtime/file_io.h"

namespace zx::io {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::size_t kJournalHead = 16;
constexpr std::size_t kMaxRewrite = 65536;

std::filesystem::path journalPath(const std::filesystem::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".zxj");
}

std::uint64_t checksum(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::uint64_t u64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
  return v;
}
void append64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Part old, part new: every byte is the old or the new one, and the whole is neither.
bool torn(std::string_view now, std::string_view before, std::string_view after) {
  if (now == before || now == after) return false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != before[i] && now[i] != after[i]) return false;
  return true;
}

}  // namespace

bool changesTwoSectors(std::string_view before, std::string_view after, std::uint64_t at) {
  std::size_t first = 0, last = before.size();
  while (first < before.size() && before[first] == after[first]) ++first;
  if (first == before.size()) return false;
  while (last > first && before[last - 1] == after[last - 1]) --last;
  return (at + first) / kSector != (at + last - 1) / kSector;
}

void writeRewriteJournal(const std::filesystem::path& file, std::uint64_t at,
                         std::string_view before, std::string_view after, const std::string& name) {
  std::string j = "ZXJ1";
  append64(j, at);
  for (int i = 0; i < 4; ++i) j.push_back(char((before.size() >> (8 * i)) & 0xFF));
  j.append(before);
  j.append(after);
  append64(j, checksum(j));
  const std::filesystem::path path = journalPath(file);
  int fd = sys::calls().open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw RuntimeError(writeErrorNumber(errno), name);
  try {
    writeFully(fd, j.data(), j.size(), 0, name);
    syncData(fd, name);
  } catch (...) {
    sys::calls().close(fd);
    sys::calls().unlink(path.c_str());
    throw;
  }
  sys::calls().close(fd);
  syncDirectory(path);  // its name on disk before the file changes, or a cut loses it
}

void removeRewriteJournal(const std::filesystem::path& file, const std::string& name) {
  removeFile(journalPath(file), name);
}

void recoverRewrite(int fd, const std::filesystem::path& file, const std::string& name) {
  const std::filesystem::path path = journalPath(file);
  int jfd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (jfd < 0) return;
  std::string j(kJournalHead + 2 * kMaxRewrite + 8, '\0');
  j.resize(readAt(jfd, j.data(), j.size(), 0));
  sys::calls().close(jfd);
  // A journal cut short was never followed by a write to the file: nothing to put back.
  if (j.size() >= kJournalHead + 8 && j.compare(0, 4, "ZXJ1") == 0) {
    const std::uint64_t at = u64(&j[4]);
    const std::size_t len = u32(reinterpret_cast<const std::uint8_t*>(&j[12]));
    if (j.size() == kJournalHead + 2 * len + 8 &&
        u64(&j[j.size() - 8]) == checksum(std::string_view(j).substr(0, j.size() - 8))) {
      std::string_view before = std::string_view(j).substr(kJournalHead, len);
      std::string_view after = std::string_view(j).substr(kJournalHead + len, len);
      std::string now(len, '\0');
      // Part old, part new: the rewrite was cut by a power cut and never reported done.
      if (readAt(fd, now.data(), len, at) == len && torn(now, before, after)) {
        writeFully(fd, before.data(), len, at, name);
        syncData(fd, name);
      }
    }
  }
  try {
    removeFile(path, name);
  } catch (const RuntimeError&) {
    // A folder that became read-only keeps it; the bytes it names are whole now, so it is
    // harmless, and refusing the file for it would be worse.
  }
}

}  // namespace zx::io
