// The readers of a number field's stored text must agree: the general grammar
// (dbf::parseNumber), the stored form read inline (dbf::parseStoredNumber), the branch-free
// reader of the passes (FixedNumber) and the report's copied texts (report::plainStored, and
// FixedNumber::decodePlain for the unsigned ones). Every text of six positions over the bytes
// that matter is read by each.
#include <gtest/gtest.h>

#include <string>

#include "runtime/files/dbf.h"
#include "runtime/files/fixed_number.h"
#include "runtime/report/report_cells.h"

namespace zx {
namespace {

TEST(StoredNumbers, EveryReaderAgreesWithTheGeneralGrammar) {
  const std::string alphabet = " 0159.-*";
  constexpr int kLength = 6;
  std::string text(kLength, ' ');
  for (int decimals : {0, 2}) {
    dbf::Field f;
    f.offset = 0, f.length = kLength, f.decimals = decimals;
    const FixedNumber fixed(f, 8);
    // The same field two bytes into a record, where the branch-free steps read it with decimals
    // too (the eight bytes ending at its end lie inside the record).
    dbf::Field inner = f;
    inner.offset = 2;
    const FixedNumber plainFixed(inner, 10);
    ASSERT_TRUE(plainFixed.fast() || !fastPathsOn());
    std::size_t plain = 0, stored = 0;
    for (std::size_t n = 0, all = 1; n < all; ++n) {
      std::size_t k = n;
      for (int i = 0; i < kLength; ++i, k /= alphabet.size()) {
        text[std::size_t(i)] = alphabet[k % alphabet.size()];
        if (n == 0) all *= alphabet.size();
      }
      const auto general = dbf::parseNumber(text, decimals);
      std::int64_t units = 0;
      if (dbf::parseStoredNumber(text, decimals, units)) {
        ++stored;
        ASSERT_TRUE(general) << text;
        ASSERT_EQ(units, general->units) << text;
      }
      const std::string record = text + "##";  // eight bytes for the branch-free loads
      units = 0;
      ASSERT_EQ(fixed.read(record.data(), units), general.has_value()) << text;
      if (general) {
        ASSERT_EQ(units, general->units) << text;
      }
      std::int64_t plainUnits = 0;
      const bool shown = report::plainStored(text, decimals, plainUnits);
      if (plainFixed.fast()) {
        std::int64_t fixedUnits = 0;
        const std::string inside = "##" + text + "##";
        const bool unsignedShown = shown && text.find('-') == std::string::npos;
        ASSERT_EQ(plainFixed.decodePlain(inside.data(), fixedUnits), unsignedShown) << text;
#if defined(__SSE2__)
        const std::string wide = "##" + text + std::string(16, '#');  // sixteen bytes readable
        ASSERT_TRUE(plainFixed.has16());
        ASSERT_EQ(plainFixed.plain16(wide.data()), unsignedShown) << text;
#endif
        if (unsignedShown) {
          ASSERT_EQ(fixedUnits, plainUnits) << text;
        }
      }
      units = plainUnits;
      if (shown) {
        ++plain;
        ASSERT_TRUE(general) << text;
        ASSERT_EQ(units, general->units) << text;
        // What a column of the field's width shows for the value is the text itself.
        std::string cell;
        report::appendNumberCell(
            cell, Decimal::fromUnits(units, {.width = kLength, .decimals = decimals}), kLength,
            decimals);
        ASSERT_EQ(cell, text);
      }
    }
    EXPECT_GT(plain, 100U);
    EXPECT_GT(stored, plain);
  }
}

}  // namespace
}  // namespace zx
