// The .NDX reader on arbitrary bytes, against a small fixed table: SET INDEX, then walks in
// both directions and seeks. Any input may be refused with a RuntimeError; none may crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/tables/tables.h"

namespace {

// T.DBF: NO N6 and MEMO C12, 40 records (NO = i % 7, MEMO cycling through four words).
const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "zxfuzzndx-XXXXXX").string();
    std::filesystem::path d = ::mkdtemp(t.data());
    static const std::filesystem::path removed = d;
    std::atexit([] { std::filesystem::remove_all(removed); });
    zx::Drives drives({{'C', d}});
    zx::Tables tables(drives);
    zx::dbf::Table::create(d / "T.DBF",
                           zx::dbf::makeHeader({{"NO", 'N', 6, 0}, {"MEMO", 'C', 12, 0}}), "T");
    tables.use("T");
    const char* memos[] = {"FOOD", "AUTO", "RENT", "FOOD"};
    for (int i = 1; i <= 40; ++i) {
      tables.appendBlank();
      tables.replace({{"NO", zx::Decimal::fromUnits(i % 7, {.width = 6, .decimals = 0})},
                      {"MEMO", std::string(memos[i % 4])}});
    }
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zx;
  const std::filesystem::path& dir = folder();
  {
    std::ofstream out(dir / "FUZZ.NDX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Drives drives({{'C', dir}});
  Tables t(drives);
  try {
    t.use("T");
    t.setIndex("FUZZ");
    int steps = 0;
    for (t.goTop(); !t.eof() && steps < 100; t.skip()) ++steps;
    for (t.goBottom(); !t.bof() && steps < 200; t.skip(-1)) ++steps;
    for (int k : {0, 3, 6, 9}) {
      try {
        t.seek(Decimal::fromUnits(k, {.width = 6, .decimals = 0}));
      } catch (const RuntimeError&) {
      }
    }
    for (const char* m : {"FOOD", "A", "", "ZZZ"}) {
      try {
        t.seek(std::string(m));
      } catch (const RuntimeError&) {
      }
    }
    t.go(5);
    t.skip(2);
    t.skip(-4);
  } catch (const RuntimeError&) {
  }
  return 0;
}
