// The rewrite journal's recovery on arbitrary journals, against a small fixed table: every open
// (without the lock, then with it) reads the journal. Whatever it holds, the recovery may change
// nothing but one whole counted record of the table, never its header or anything past the
// records, and no open may crash.
//
// The first input byte chooses help for the fuzzer, the rest is the journal: bit 0 appends the
// right checksum, bit 1 writes the table's device and inode into it, bit 2 the table's header.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/files/dbf.h"
#include "runtime/core/errors.h"
#include "runtime/files/rewrite_journal.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHead = 33 + 2 * 32, kLen = 1 + 10 + 10;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// T.DBF: A C10, B C10, four records "AAAAAAAAAA".."DDDDDDDDDD" in both fields.
struct Fixture {
  fs::path dir, table;
  std::string bytes;
  Fixture() {
    std::string t = (fs::temp_directory_path() / "zxfuzzjournal-XXXXXX").string();
    dir = ::mkdtemp(t.data());
    table = dir / "T.DBF";
    zx::dbf::Table::create(table, zx::dbf::makeHeader({{"A", 'C', 10}, {"B", 'C', 10}}), "T");
    auto tb = zx::dbf::Table::open(table, "T", true);
    for (char c : {'A', 'B', 'C', 'D'}) tb->append(" " + std::string(20, c));
    tb.reset();
    bytes = slurp(table);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void put64(std::string& s, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8 && at + i < s.size(); ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The only change a recovery may make: within one whole counted record.
void expectOneRecordAtMost(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) std::abort();
  std::size_t first = 0, last = before.size();
  while (first < last && before[first] == after[first]) ++first;
  if (first == last) return;
  while (last > first && before[last - 1] == after[last - 1]) --last;
  if (first < kHead) std::abort();
  const std::size_t r = (first - kHead) / kLen;
  if (r >= 4 || last > kHead + (r + 1) * kLen) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  spit(f.table, f.bytes);
  std::string j(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uint8_t help = data[0];
  int fd = ::open(f.table.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  const fs::path journal = zx::io::journalPath(fd, f.table);
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  if (help & 2) {
    put64(j, 4, std::uint64_t(st.st_dev));
    put64(j, 12, std::uint64_t(st.st_ino));
  }
  if ((help & 4) && j.size() >= 24 + kHead - 4)
    j.replace(24, kHead - 4, f.bytes.substr(4, kHead - 4));
  if (help & 1) {
    const std::uint64_t sum = zx::io::journalChecksum(j);
    for (int i = 0; i < 8; ++i) j.push_back(char((sum >> (8 * i)) & 0xFF));
  }
  spit(journal, j);
  try {
    auto reader = zx::dbf::Table::open(f.table, "T", false);
    std::string rec;
    for (std::uint32_t r = 1; r <= reader->count(); ++r) reader->read(r, rec);
  } catch (const zx::RuntimeError&) {
  }
  if (slurp(f.table) != f.bytes) std::abort();  // a reader without the lock writes nothing
  try {
    zx::dbf::Table::open(f.table, "T", true);
  } catch (const zx::RuntimeError&) {
  }
  expectOneRecordAtMost(f.bytes, slurp(f.table));
  std::error_code ec;
  fs::remove(journal, ec);
  return 0;
}
