// The commands' reader of a number field's stored text, against the runtime's number reader.
#include <gtest/gtest.h>

#include <string>

#include "app/cli.h"
#include "runtime/core/fast_paths.h"
#include "runtime/files/dbf.h"
#include "tests/commands/in_record.h"

namespace zx::cli {
namespace {

TEST(FieldText, StoredNumbersReadAsTheRuntimeReadsThem) {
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
    if (!text.empty()) {
      char buf[32];
      EXPECT_EQ(text, std::string_view(buf, c.decimals ? putMoney(buf, got) : putInt(buf, got)))
          << stored;
    }
  }
}

}  // namespace
}  // namespace zx::cli
