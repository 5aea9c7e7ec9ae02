// The journal of a rewrite in place: the bytes before and after a change of one record, kept
// beside the file under a hidden name while the change is under way, so that the next open can
// put back a change a power cut tore between disk sectors.
//
// The journal is named after the file itself (its device and inode, a fixed length), in the
// folder that holds the file, so every name of the file finds it. It names the file (device,
// inode, the header's layout and count) and one whole counted record inside its checksum; a
// journal that names anything else is never applied. It is applied only to a record that is
// part old, part new as a cut tears a write, whole sectors of each, for a change that spans two
// sectors: one whose new bytes are on disk never undoes them, and one that names a change a
// cut could not tear is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zx::io {

// True when the bytes that differ lie in more than one disk sector, so that a power cut could
// leave some of them written and others not.
bool changesTwoSectors(std::string_view before, std::string_view after, std::uint64_t at);

// The table a journal belongs to: its header bytes as on disk and the record layout.
struct JournaledTable {
  std::string_view header;  // bytes 0 .. header length
  std::uint32_t headerLength = 0, recordLength = 0, count = 0;
};

// The journal's path for the file open as `fd` (found at `path`): in the folder that holds the
// file, named after its device and inode.
std::filesystem::path journalPath(int fd, const std::filesystem::path& path);

// Journals rewriting `before` with `after` at offset `at` of the table open as `fd`: any old
// file of the journal's name is removed, the journal created exclusively (never through a
// link) in the folder that holds the table, opened as a descriptor and checked to hold it,
// written and synced, its name on disk too, before the table changes. RuntimeError
// with `name` when it cannot be written; none is left behind then.
void writeRewriteJournal(int fd, const std::filesystem::path& journal, const JournaledTable& table,
                         std::uint64_t at, std::string_view before, std::string_view after,
                         const std::string& name);
// Removes the journal of the table open as `fd` once its rewrite is on disk (removal synced).
// RuntimeError with `name` when it cannot.
void removeRewriteJournal(int fd, const std::filesystem::path& journal, const std::string& name);

// What an open finds at the journal's name.
struct JournalFinding {
  enum Kind {
    kNone,        // no journal
    kIncomplete,  // cut short while it was written: the table was never changed after it
    kSpent,       // for this table, and the record is whole (old or new): nothing to put back
    kTorn,        // for this table, and the record is part old, part new: `before` is the old
    kForeign,     // not a journal of this table, or not a regular file: `why`
    kUnreadable,  // there, and this user may not read it: some record may be torn
  } kind = kNone;
  std::uint32_t recno = 0;  // kTorn, kSpent: the record (1-based)
  std::uint64_t at = 0;
  std::string before;
  std::string why;
};
// Reads the journal at `journal` for the table open as `fd`, never following a link and never
// blocking (a FIFO there is foreign). Changes nothing. A read of the journal or the file that
// fails is RuntimeError(kIoError) with `name`.
JournalFinding readRewriteJournal(int fd, const std::filesystem::path& journal,
                                  const JournaledTable& table, const std::string& name);
// The same from the journal's bytes, for the table of that device and inode whose bytes at an
// offset `current` reads (false when the file holds fewer).
using ReadCurrent = std::function<bool(std::uint64_t at, std::string& out)>;
JournalFinding parseRewriteJournal(std::string_view bytes, std::uint64_t device,
                                   std::uint64_t inode, const JournaledTable& table,
                                   const ReadCurrent& current);
// The checksum that ends a journal, of the bytes before it.
std::uint64_t journalChecksum(std::string_view bytes);

}  // namespace zx::io
