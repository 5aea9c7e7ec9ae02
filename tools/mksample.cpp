// mksample OUT.DBF: writes a sample register to try every menu action on: three months of
// checks, charges and deposits, the older ones canceled (cleared by the bank), memos from the
// memo key table. The content is fixed. An existing file is never overwritten.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/runtime.h"

namespace {

// One row of kItems, which main turns into one record. Rows are appended as listed, so the first
// PAYROLL deposit becomes record 1, and the list is kept in date order.
struct Item {
  std::int64_t no;  // 0: deposit
  // Null for a deposit; main then stores reg::kDepositMarker instead.
  const char* cto;
  // Whole cents, positive for deposits and checks alike: 81240 is 812.40.
  std::int64_t cents;
  const char* date;
  // Stored as written, either a one-letter key or a whole word such as GIFT.
  const char* memo;
  bool can;
};

// Charges carry numbers of their own (9001...), as the account holder numbers them.
const std::vector<Item> kItems = {
    {0, nullptr, 245000, "09/01/26", "PAYROLL", true},
    {101, "FIRST FEDERAL SAVINGS", 81240, "09/02/26", "A", true},
    {102, "CITY WATER & POWER", 9618, "09/05/26", "U", true},
    {103, "GREEN VALLEY MARKET", 14327, "09/08/26", "F", true},
    {104, "BELL TELEPHONE", 4875, "09/12/26", "T", true},
    {0, nullptr, 245000, "09/15/26", "PAYROLL", true},
    {105, "STATE FARM INSURANCE", 21200, "09/18/26", "I", true},
    {106, "DR. A. MORRIS", 8500, "09/22/26", "Z", true},
    {107, "SHELL OIL", 5410, "09/26/26", "C", true},
    {9001, "SERVICE CHARGE", 600, "09/30/26", "B", true},
    {0, nullptr, 245000, "10/01/26", "PAYROLL", true},
    {108, "FIRST FEDERAL SAVINGS", 81240, "10/02/26", "A", true},
    {109, "VISA", 25000, "10/04/26", "P", true},
    {110, "GREEN VALLEY MARKET", 16752, "10/07/26", "F", true},
    {111, "CITY WATER & POWER", 8864, "10/10/26", "U", true},
    {9002, "CASH ADVANCE", 10000, "10/12/26", "$", true},
    {112, "HARLEY SHOP", 12995, "10/15/26", "M", true},
    {0, nullptr, 245000, "10/15/26", "PAYROLL", true},
    {113, "AMERICAN LEGION", 2500, "10/19/26", "D", true},
    {114, "COUNTY TAX COLLECTOR", 64000, "10/23/26", "X", true},
    {115, "HOME HARDWARE", 7349, "10/28/26", "H", false},
    {9003, "SERVICE CHARGE", 600, "10/31/26", "B", true},
    {0, nullptr, 245000, "11/01/26", "PAYROLL", true},
    {116, "FIRST FEDERAL SAVINGS", 81240, "11/02/26", "A", true},
    {117, "BELL TELEPHONE", 5120, "11/05/26", "T", false},
    {118, "GREEN VALLEY MARKET", 12183, "11/08/26", "F", false},
    {119, "J. CARTER, ATTORNEY", 30000, "11/11/26", "L", false},
    {120, "SHELL OIL", 4735, "11/14/26", "C", false},
    {0, nullptr, 245000, "11/15/26", "PAYROLL", false},
    {121, "FLOWER SHOP", 3450, "11/18/26", "GIFT", false},
    {122, "VISA", 18000, "11/21/26", "P", false},
    {0, nullptr, 15000, "11/24/26", "REFUND", false},
};

}  // namespace

// Creates an empty table first, then fills it through the runtime's own table calls rather than
// writing record bytes here. Exit status is 2 for wrong usage, 1 for an existing file or a runtime
// error, 0 on success.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace zx;
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksample OUT.DBF\n");
    return 2;
  }
  // Made absolute because a bare "S.DBF" has an empty parent path, and the folder is needed below
  // for drive C.
  const fs::path out = fs::absolute(argv[1]);
  // Must come before the create: the handler below removes `out`, which is right only for a file
  // this run made.
  if (fs::exists(out)) {
    std::fprintf(stderr, "mksample: %s exists; not overwritten\n", out.c_str());
    return 1;
  }
  try {
    const std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
    dbf::Table::create(out, dbf::makeHeader(specs), out.filename().string());
    // Declared before rt, which is handed it, so it is destroyed after rt.
    ScriptedTerminal terminal;
    RuntimeOptions options;
    options.drives = {{'C', out.parent_path()}};
    Runtime rt(terminal, options);
    // The bare name carries no folder; drive C was mapped to the folder above.
    rt.tables.use(out.filename().string());
    for (const Item& i : kItems) {
      // Append comes first, so that replace fills the new record and not the previous one.
      rt.tables.appendBlank();
      // The null test matters: a std::string can't be built from a null pointer.
      rt.tables.replace({
          {reg::NO, Decimal::integer(i.no, reg::kNoWidth)},
          {reg::CTO, std::string(i.cto ? i.cto : reg::kDepositMarker)},
          {reg::AMT, reg::amount(i.cents)},
          {reg::DATE, std::string(i.date)},
          {reg::MEMO, std::string(i.memo)},
          {reg::CAN, i.can},
      });
    }
    // Closed inside the try, so a RuntimeError raised here also ends in removal and status 1.
    rt.tables.close();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "mksample: %s\n", e.what());
    // Unwinding has already destroyed rt by now. Removing the partial table also lets a second run
    // get past the exists test.
    fs::remove(out);
    return 1;
  }
  return 0;
}
