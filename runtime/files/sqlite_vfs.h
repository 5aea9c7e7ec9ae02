// An SQLite VFS whose file calls go through the file seam (file_calls.h), so that whatever a
// test puts under the files (faults, a power-cut trace) reaches a database and its journal as
// it reaches the table files. Locking, names and the rest are the system's default VFS.
#pragma once

namespace zx::sqlite {

// The name to give sqlite3_open_v2 as its VFS; registered on the first call.
const char* seamVfs();

}  // namespace zx::sqlite
