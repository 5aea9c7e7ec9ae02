// The commands' readers and writers of a record's bytes: each against the plain reading of the
// same text (the runtime's number reader, the calendar, a byte loop).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli.h"
#include "runtime/core/fast_paths.h"
#include "runtime/core/date.h"
#include "runtime/files/dbf.h"

namespace zx::cli {
namespace {

// Text as it lies in a record: followed by more bytes than any reader looks past it.
struct InRecord {
  std::string bytes;
  // The '#' padding is neither a digit nor a blank, so a reader that lets bytes past the field
  // into its result gives a wrong value or untrimmed text.
  explicit InRecord(const std::string& field) : bytes(field + std::string(64, '#')) {}
  // The view points into bytes, so the InRecord must outlive it; n is the field's own length,
  // without the padding.
  std::string_view field(std::size_t n) const { return {bytes.data(), n}; }
};

TEST(FieldText, MoneyAndWholeNumbers) {
  const std::int64_t values[] = {
      0,      1,      -1,      9,        10,        -10,          99,        100,        101,
      -45'10, 123456, 9999999, 10000000, -10000000, 999999999999, INT64_MAX, -INT64_MAX, INT64_MIN};
  std::vector<std::int64_t> all(std::begin(values), std::end(values));
  // Values around each power of ten, where the digit count changes: p = 100 adds 99, 100, 101,
  // -100 and 999. The bound keeps 10 * p - 1 from overflowing.
  for (std::int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
    for (std::int64_t v : {p - 1, p, p + 1, -p, 10 * p - 1}) all.push_back(v);
  for (std::int64_t v : all) {
    char buf[32];
    EXPECT_EQ(intLength(v), std::to_string(v).size()) << v;
    EXPECT_EQ(std::string(buf, putInt(buf, v)), std::to_string(v));
    // Negated as unsigned because INT64_MIN has no positive counterpart in int64_t; here it
    // becomes 2^63.
    const std::uint64_t u = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
    std::string cents = std::to_string(u % 100);
    // The sign comes from v, not from the quotient, which is 0 for amounts under 1.00: -1 gives
    // "-0.01", and -4510 gives "-45.10".
    const std::string want =
        (v < 0 ? "-" : "") + std::to_string(u / 100) + "." + (cents.size() == 1 ? "0" : "") + cents;
    EXPECT_EQ(std::string(buf, putMoney(buf, v)), want);
    EXPECT_EQ(money(v), want);
  }
}

TEST(FieldText, StoredNumbersReadAsTheRuntimeReadsThem) {
  // Whether a field is a number at all is not listed here; dbf::readNumber decides that below. An
  // empty written covers more than unreadable fields: "000101" is not how putInt writes 101, and
  // negative fields expect no text either.
  struct Case {
    const char* stored;
    int decimals;
    const char* written;  // the text found to be the written form, "" when none
  } cases[] = {
      {"   101", 0, "101"},     {"     0", 0, "0"},       {"000101", 0, ""},
      {"999999", 0, "999999"},  {"  -101", 0, ""},        {"      ", 0, ""},
      {"  1 01", 0, ""},        {" 1e3  ", 0, ""},        {"***   ", 0, ""},
      {"   45.10", 2, "45.10"}, {"    0.00", 2, "0.00"},  {"   00.50", 2, ""},
      {"     .50", 2, ""},      {"  -45.10", 2, ""},      {"99999.99", 2, "99999.99"},
      {"   45,10", 2, ""},      {"   45.1 ", 2, ""},      {"  45.100", 2, ""},
      {"        ", 2, ""},      {"  12345678.90", 2, ""},
  };
  for (const Case& c : cases) {
    const std::string stored = c.stored;
    dbf::Field f;
    // The record starts with the field itself, so its offset is 0.
    f.offset = 0;
    f.length = int(stored.size());
    f.decimals = c.decimals;
    const InRecord rec(stored);
    std::int64_t want = 0, got = 0;
    const bool number = dbf::readNumber(rec.field(stored.size()), c.decimals, want);
    std::string_view text;
    EXPECT_EQ(StoredNumber(f).read(rec.bytes.data(), got, text), number) << stored;
    if (number) {
      EXPECT_EQ(got, want) << stored;
    }
    // The written text is found only by the fast path (without it a writer formats the value).
    EXPECT_EQ(std::string(text), fastPathsOn() ? c.written : "") << stored;
    // Any text handed back must equal the formatted value, so that a writer can copy it instead of
    // formatting: "   45.10" reads as 4510, and putMoney gives "45.10" again.
    if (!text.empty()) {
      char buf[32];
      EXPECT_EQ(text, std::string_view(buf, c.decimals ? putMoney(buf, got) : putInt(buf, got)))
          << stored;
    }
  }
}

TEST(FieldText, RegisterDatesAreTheCalendarsDates) {
  // Every mm/dd/yy of digits, against the calendar and the century rule.
  char t[9] = "00/00/00";
  // Months and days run from 0 to 99, so the impossible ones are tried as well as the real dates.
  for (int m = 0; m < 100; ++m)
    for (int d = 0; d < 100; ++d)
      for (int yy = 0; yy < 100; yy += 1) {
        std::snprintf(t, sizeof t, "%02d/%02d/%02d", m, d, yy);
        const int year = century(yy);
        const bool valid = zx::validDate(year, m, d);
        ASSERT_EQ(registerYear(t), valid ? year : 0) << t;
        // ASSERT, not EXPECT: a failure leaves the test here, before the empty optional would be
        // dereferenced below.
        ASSERT_EQ(registerDate(t).has_value(), valid) << t;
        if (valid) {
          ASSERT_EQ(*registerDate(t), dayNumber(year, m, d)) << t;
        }
      }
  // Several of these are eight characters long with a slash out of place, so checking the length
  // alone would not reject them. The ':' is the character just after '9', which catches a digit
  // test that is one too wide.
  for (const char* bad : {"11-05-24", "11/05/2", "1/05/245", " 1/05/24", "11/05/24 ", "ab/cd/ef",
                          "11/0:/24", "11/05/2/", "", "11/5/024"})
    EXPECT_EQ(registerYear(bad), 0) << bad;
}

TEST(FieldText, TrimmedAndPlainText) {
  // Strips blanks and zero bytes from both ends only: "  A  B   " becomes "A  B".
  auto slow = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    return std::string(s);
  };
  // The lengths include 7, 8, 9 and 25, so code that works on eight bytes at a time meets whole
  // and partial words.
  const std::string fields[] = {"",
                                " ",
                                "A",
                                "A          ",
                                "       A",
                                "  A  B   ",
                                "PAYEE 1234               ",
                                "       ",
                                "        ",
                                std::string(25, ' '),
                                "12345678",
                                "123456789",
                                "  ** DEPOSIT **          "};
  for (const std::string& s : fields) {
    const InRecord rec(s);
    EXPECT_EQ(std::string(trimmed(rec.field(s.size()))), slow(s)) << '"' << s << '"';
  }
  // The zero is appended as a char because a literal "AB\0" would end at it when converted to a
  // string.
  const std::string withZero = std::string("AB") + '\0';
  EXPECT_EQ(std::string(trimmed(withZero)), "AB");
  // Each byte value is tried at the start, within the first eight bytes and after them.
  for (unsigned b = 0; b < 256; ++b)
    for (std::size_t at : {0, 5, 9}) {
      std::string s(12, 'x');
      s[at] = char(b);
      const InRecord rec(s);
      EXPECT_EQ(plainField(rec.field(s.size())), b >= 0x20 && b < 0x7F) << b << " at " << at;
      char out[96];
      const std::string_view field = rec.field(s.size());
      // Must hold for every byte value, including those plainField refuses.
      EXPECT_EQ(std::string(out, putFieldUtf8(out, field)), utf8(field)) << b;
    }
}

}  // namespace
}  // namespace zx::cli
