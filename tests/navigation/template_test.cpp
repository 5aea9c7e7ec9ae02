// The template register the build writes: the register's structure, no records, laid out as
// our DBF writer lays out every table.
#include <gtest/gtest.h>

#include "register/register.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

// Goes through unsigned char because plain char may be signed, and a byte of 0x80 or more would
// then turn into a huge unsigned value.
unsigned byteAt(const std::string& b, std::size_t i) {
  return static_cast<unsigned char>(b[i]);
}
// Low byte first, as DBF headers store numbers: 0x21 followed by 0x01 gives 289.
unsigned u16At(const std::string& b, std::size_t i) {
  return byteAt(b, i) | byteAt(b, i + 1) << 8;
}

TEST(Template, HeaderBytes) {
  const std::string b = fileBytes(std::filesystem::path(ZX_DATA_DIR) / "CHKSHELL.DBF");
  const auto& defs = reg::fields();
  // A 32-byte header, 32 bytes for each field and one closing byte, 0x0D. With no records, only
  // the end mark 0x1A follows, hence the one extra byte in the file size.
  const std::size_t headerLen = 33 + 32 * defs.size();
  ASSERT_EQ(b.size(), headerLen + 1);
  EXPECT_EQ(byteAt(b, 0), 0x03u);
  EXPECT_GE(byteAt(b, 1), 100u) << "year - 1900";
  EXPECT_GE(byteAt(b, 2), 1u);
  EXPECT_LE(byteAt(b, 2), 12u);
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(byteAt(b, i), 0u) << "no records";
  EXPECT_EQ(u16At(b, 8), headerLen);
  EXPECT_EQ(u16At(b, 10), 63u);
  for (std::size_t i = 12; i < 32; ++i) EXPECT_EQ(byteAt(b, i), i == 29 ? 0x01u : 0u) << i;

  for (std::size_t f = 0; f < defs.size(); ++f) {
    const std::string d = b.substr(32 + 32 * f, 32);
    SCOPED_TRACE(std::string(defs[f].name));
    // c_str() ends the name at its first zero byte, so the padding is not compared; byte 10 must
    // be zero even for a ten-letter name.
    EXPECT_EQ(std::string(d.c_str()), defs[f].name);
    EXPECT_EQ(d[10], '\0');
    EXPECT_EQ(d[11], defs[f].type);
    EXPECT_EQ(byteAt(d, 16), static_cast<unsigned>(defs[f].width));
    EXPECT_EQ(byteAt(d, 17), static_cast<unsigned>(defs[f].decimals));
    for (std::size_t i = 18; i < 32; ++i) EXPECT_EQ(byteAt(d, i), 0u);
  }
  EXPECT_EQ(byteAt(b, headerLen - 1), 0x0Du);
  EXPECT_EQ(byteAt(b, headerLen), 0x1Au);
}

// Opens the template through the table layer; without records it is at end of file straight away.
TEST(Template, OpensAsAnEmptyRegister) {
  Harness h;
  Tables& t = h.rt->tables;
  t.use(reg::kTemplate);
  std::vector<std::string> names;
  for (const auto& f : reg::fields()) names.emplace_back(f.name);
  EXPECT_EQ(t.fieldNames(), names);
  EXPECT_EQ(t.reccount(), 0);
  EXPECT_TRUE(t.eof());
}

}  // namespace
}  // namespace zx::test
