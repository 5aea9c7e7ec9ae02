// The journal of a rewrite in place: the bytes before and after a change, kept beside the file
// under a hidden name while the change is under way, so that the next open can put back a
// change a power cut tore between disk sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zx::io {

// True when the bytes that differ lie in more than one disk sector, so that a power cut could
// leave some of them written and others not.
bool changesTwoSectors(std::string_view before, std::string_view after, std::uint64_t at);

// Journals rewriting `before` with `after` at offset `at` of `file`: written and synced, its
// name on disk too, before the file changes. RuntimeError with `name` when it cannot be
// written; none is left behind then.
void writeRewriteJournal(const std::filesystem::path& file, std::uint64_t at,
                         std::string_view before, std::string_view after, const std::string& name);
// Removes the journal of `file` once its rewrite is on disk (removal synced).
void removeRewriteJournal(const std::filesystem::path& file, const std::string& name);
// With `file` open as `fd` for writing: when its journal names bytes that are part old, part
// new, the old ones are written back and synced. The journal is removed.
void recoverRewrite(int fd, const std::filesystem::path& file, const std::string& name);

}  // namespace zx::io
