// Amounts as banks write them.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "bank/amount.h"
#include "runtime/core/date.h"

namespace zx::bank {
namespace {

TEST(StatementText, Amounts) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"-45.10", -4510},
      {"45,10", 4510},
      {"1,234.56", 123456},
      {"1.234,56", 123456},
      {"-1.234.567,8", -123456780},
      {"(12.00)", -1200},
      {"$ 12", 1200},
      {"12 USD", 1200},
      {"+3.5", 350},
      {"1,234", 123400},
      {"1.234", 123400},
      {"0.001", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12;00", std::nullopt},
      // The suffixes banks write for the side of the account: debit (out), credit (in).
      {"47.35 DR", -4735},
      {"47.35 CR", 4735},
      {"47.35 Debit", -4735},
      {"12,00 S", -1200},
      {"12,00 H", 1200},
      {"45.10-", -4510},
      {"-$1,234.50", -123450},
      {"USD -12.00", -1200},
      {"\u20ac1.234,56", 123456},
      {"1'234.50", 123450},
      {"\u221245.10", -4510},
      {"1e3", std::nullopt},
      {"12.3.4", std::nullopt},
      {"47.35 XY", std::nullopt},
      {"-47.35 DR", std::nullopt},
      {"(-5.00)", std::nullopt},
      {"1,23,456.00", std::nullopt},
      {"12.345.67", std::nullopt},
      // The plain form, read apart from the grammar, at its edges.
      {" -0.50 ", -50},
      {"0123.45", 12345},
      {"-.50", -50},
      {"9999999999999.99", 999999999999999},
      {"99999999999999.99", std::nullopt},
      {"--4.50", std::nullopt},
      {"-4.5O", std::nullopt},
      // More decimals than cents, read when the extra digits are zeros.
      {"-64.2000", -6420},
      {"3262.81000", 326281},
      {"12,5000", 1250},
      {"1,234.5600", 123456},
      {"0.500", 50},
      {"-64.2050", std::nullopt},
      {"99999999.9999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseAmount(c.text), c.cents) << c.text;
  // A fraction of a cent is told apart from text that is no amount.
  for (const char* text : {"-64.2050", "0.001", "99999999.9999999", "$1.2345"}) {
    bool subCent = false;
    EXPECT_FALSE(readAmount(text, &subCent)) << text;
    EXPECT_TRUE(subCent) << text;
  }
  for (const char* text : {"1e3", "12.3.4", "1.2345 XY"}) {
    bool subCent = true;
    EXPECT_FALSE(readAmount(text, &subCent)) << text;
    EXPECT_FALSE(subCent) << text;
  }
}

}  // namespace
}  // namespace zx::bank
