// A Tables over a temporary drive C.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/tables/tables.h"

namespace zx::test {

// Gives table tests a throwaway directory as drive C, removed when the test ends. The fixture maps
// the letter to that directory and opens its tables through the mapping, while the raw file
// helpers use host paths and skip the drive rules. A register is made by creating the file,
// opening it, then adding rows one at a time.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string of its own.
    std::string t = (std::filesystem::temp_directory_path() / "zxtables-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights come back first, so a directory a test made read-only can still be emptied; the
    // error codes keep the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
};

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// NO N6, CTO C25, AMT N10.2, DATE C8, MEMO C12, CAN L1.
inline std::vector<dbf::FieldSpec> registerFields() {
  return reg::fieldSpecs();
}

// `units` counts the last decimal place: num(1250, 2) is 12.50.
inline Decimal num(std::int64_t units, int decimals = 0, int width = 10) {
  return Decimal::fromUnits(units, {.width = width, .decimals = decimals});
}

struct Row {
  std::int64_t no;
  std::string cto;
  std::int64_t cents;
  std::string date;
  std::string memo;
  bool can;
};

// Member order matters: `t` works on `drives`, which needs `dir.path`, and destruction in reverse
// removes the directory last.
class TablesTest : public ::testing::Test {
 protected:
  TempDir dir;
  Drives drives{{{'C', dir.path}}};
  Tables t{drives};

  std::filesystem::path at(const std::string& name) const { return dir.path / name; }

  void create(const std::string& file, const std::vector<dbf::FieldSpec>& fields) {
    dbf::Table::create(at(file), dbf::makeHeader(fields), file);
  }
  void append(const Row& r) {
    // The blank record becomes the current one, which the replace then fills.
    t.appendBlank();
    t.replace({{"NO", num(r.no, 0, 6)},
               {"CTO", r.cto},
               {"AMT", num(r.cents, 2, 10)},
               {"DATE", r.date},
               {"MEMO", r.memo},
               {"CAN", r.can}});
  }
  // A register CHECKS.DBF holding `rows`, left open.
  void makeRegister(const std::vector<Row>& rows, const std::string& file = "CHECKS.DBF") {
    create(file, registerFields());
    t.use(file);
    for (const auto& r : rows) append(r);
    t.goTop();
  }
  // Registers whose NO are `nos` (CTO "PAYEE<i>", AMT i.00, MEMO from `memos` if given).
  void makeNumbers(const std::vector<std::int64_t>& nos,
                   const std::vector<std::string>& memos = {}) {
    std::vector<Row> rows;
    // For nos {2, 1}, record 1 gets NO 2 and AMT 1.00, record 2 gets NO 1 and AMT 2.00.
    for (std::size_t i = 0; i < nos.size(); ++i)
      rows.push_back({nos[i], "PAYEE" + std::to_string(i + 1), std::int64_t(i + 1) * 100,
                      "01/02/24", i < memos.size() ? memos[i] : "FOOD", false});
    makeRegister(rows);
  }
  // The record numbers visited from GO TOP to the end.
  std::vector<std::int64_t> order() {
    std::vector<std::int64_t> v;
    // Gives record numbers, not NO values, in the controlling index's order if there is one, and
    // leaves `t` at the end.
    for (t.goTop(); !t.eof(); t.skip()) v.push_back(t.recno());
    return v;
  }
};

// Other exception types pass through and fail the test by themselves.
#define EXPECT_RUNTIME_ERROR(stmt, num)               \
  do {                                                \
    try {                                             \
      stmt;                                           \
      ADD_FAILURE() << "no RuntimeError from " #stmt; \
    } catch (const ::zx::RuntimeError& e) {           \
      EXPECT_EQ(e.number(), num) << e.what();         \
    }                                                 \
  } while (0)

}  // namespace zx::test
