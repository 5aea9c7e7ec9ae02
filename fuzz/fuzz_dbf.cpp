// The .DBF reader on arbitrary bytes: open, then every record and every field through the
// table services. Any input may be refused with a RuntimeError; none may crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/console/console.h"
#include "runtime/report/listing.h"
#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/console/printer.h"
#include "runtime/tables/tables.h"
#include "runtime/console/terminal.h"

namespace {

// Makes one scratch directory on the first call and hands the same one to every later input; it is
// removed when the process exits normally.
const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    // mkdtemp writes the final name over the six X's, so it needs a writable string.
    std::string t = (std::filesystem::temp_directory_path() / "zxfuzzdbf-XXXXXX").string();
    std::filesystem::path d = ::mkdtemp(t.data());
    // Static, so the captureless lambda that atexit requires can still name it.
    static const std::filesystem::path removed = d;
    std::atexit([] { std::filesystem::remove_all(removed); });
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zx;
  const std::filesystem::path file = folder() / "FUZZ.DBF";
  {
    // The inner block closes the stream, so all bytes are written out before the table is opened.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Drives drives({{'C', folder()}});
  ScriptedTerminal term;
  Printer printer;
  Console console(term, printer);
  Tables t(drives, PollHook::of(console));
  Listing listing(t, console);
  try {
    t.use("FUZZ");
    std::vector<std::string> names = t.fieldNames();
    int visited = 0;
    // The cap bounds the time spent when the input yields a very long run of records.
    for (t.goTop(); !t.eof() && visited < 5000; t.skip(), ++visited) {
      for (const auto& n : names) {
        // Caught per field, so that one refused value does not keep the remaining fields and
        // records from being read.
        try {
          Value v = t.field(n);
          (void)v;
          (void)t.text(n);
        } catch (const RuntimeError&) {
        }
      }
    }
    t.goBottom();
    // Steps back from the last record, so that the listing of three starts near the end.
    t.skip(-3);
    try {
      listing.list(Scope::next(3));
    } catch (const RuntimeError&) {
    }
  } catch (const RuntimeError&) {
  }
  return 0;
}
