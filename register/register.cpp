/*
 * One field table feeds the specs for new register files, so order and widths cannot drift apart.
 * The record tests read the current record of the Tables passed in, so the caller positions it
 * first.
 */
#include "register/register.h"

#include "runtime/core/value.h"

namespace zx::reg {

const std::vector<FieldDef>& fields() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const std::vector<FieldDef> defs = {
      {NO, 'N', kNoWidth, 0},     {CTO, 'C', kCtoWidth, 0},   {AMT, 'N', kAmtWidth, kAmtDecimals},
      {DATE, 'C', kDateWidth, 0}, {MEMO, 'C', kMemoWidth, 0}, {CAN, 'L', 1, 0},
  };
  return defs;
}

std::vector<dbf::FieldSpec> fieldSpecs() {
  std::vector<dbf::FieldSpec> specs;
  for (const FieldDef& f : fields())
    specs.push_back({std::string(f.name), f.type, f.width, f.decimals});
  return specs;
}

bool isDeposit(const Tables& t) {
  return t.holds({kDeposit});
}
bool isCheck(const Tables& t) {
  return t.holds({kCheck});
}
bool isCheckOrCharge(const Tables& t) {
  return t.holds({kCheckOrCharge});
}
bool isEnteredDeposit(const Tables& t) {
  // NO is tested first, so CTO is read only for a deposit; the prefix match ignores whatever
  // follows the marker.
  return isDeposit(t) && t.text(CTO).starts_with(kDepositMarker);
}
bool isOutstanding(const Tables& t) {
  return t.holds({kOutstanding});
}

std::string checkIndexName(std::string_view dbf) {
  // The extension is whatever follows the last period of the file part; a period in a drive
  // prefix ("b:") cannot occur.
  std::string_view file = dbf;
  std::size_t colon = dbf.find(':');
  std::size_t fileStart = colon == std::string_view::npos ? 0 : colon + 1;
  file = dbf.substr(fileStart);
  std::size_t dot = file.rfind('.');
  // `dot` counts from `fileStart`, hence the sum: "b:checks.dbf" gives 2 + 6, keeping "b:checks".
  std::string stem(dbf.substr(0, fileStart + (dot == std::string_view::npos ? file.size() : dot)));
  return stem + ".NDX";
}

Decimal amount(std::int64_t cents) {
  // Cents are units at two decimals: 12345 becomes 123.45.
  return Decimal::fromUnits(cents, {.width = kAmtWidth, .decimals = kAmtDecimals});
}

void useProgramFiles(Tables& t, const std::filesystem::path& dataFolder) {
  t.onlyRead(kTemplateFile);
  // The template is marked read-only even when no data folder is given.
  if (!dataFolder.empty())
    t.ship(dataFolder, {std::string(kTemplateFile), std::string(kReportFormFile)});
}

}  // namespace zx::reg
