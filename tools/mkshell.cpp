// mkshell OUT.DBF: writes the template register CHKSHELL, the register's structure and no
// records, from the one definition of the record in register/.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/core/errors.h"

int main(int argc, char** argv) {
  using namespace zx;
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkshell OUT.DBF\n");
    return 2;
  }
  const std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  std::string bytes;
  try {
    dbf::Header header = dbf::makeHeader(specs);
    // A fixed date keeps the template the same from build to build.
    header.year = 2026;
    header.month = 1;
    header.day = 1;
    bytes = dbf::headerBytes(header) + '\x1A';  // no records: the end-of-file mark follows
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "mkshell: %s\n", e.what());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkshell: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
