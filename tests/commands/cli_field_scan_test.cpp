// The field scanner's compares against the general path it stands in for: every byte at the
// field's ends and inside it, blanks and zero bytes around the text, at every length the
// scanner takes (and one past it), for each pair of bytes a writer asks about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli_field_scan.h"
#include "tests/commands/in_record.h"

namespace zx::cli {
namespace {

// Texts of `length` bytes: a byte of every value at the start, the middle and the end of a
// text, in a field filled with letters or padded with blanks and zero bytes.
std::vector<std::string> oddFields(std::size_t length) {
  std::vector<std::string> out;
  for (unsigned b = 0; b < 256; ++b)
    for (std::size_t at : {std::size_t(0), length / 2, length - 1}) {
      std::string letters(length, 'x'), padded(length, ' ');
      letters[at] = char(b);
      padded[at] = char(b);
      out.push_back(letters);
      out.push_back(padded);
    }
  for (const std::string& pad : {std::string(" "), std::string(1, '\0'), std::string(" \0", 2)})
    for (std::size_t lead = 0; lead <= length; ++lead) {
      std::string s;
      while (s.size() < lead) s += pad;
      s.resize(std::min(s.size(), length));
      s += "AB";
      while (s.size() < length) s += pad;
      s.resize(length);
      out.push_back(s);
    }
  out.push_back(std::string(length, ' '));
  out.push_back(std::string(length, '\0'));
  return out;
}

template <char a, char b>
void expectTheGeneralPath() {
  for (std::size_t length = 1; length <= kWordCopy + 1; ++length) {
    const FieldScanner<a, b> scan(length);
    for (const std::string& s : oddFields(length)) {
      const InRecord rec(s);
      const std::string_view field = rec.field(length);
      const ScannedField fast = scan(field), general = scanFieldGenerally(field, a, b);
      ASSERT_EQ(fast.at - field.data(), general.at - field.data())
          << int(a) << " length " << length << " \"" << s << '"';
      ASSERT_EQ(fast.length, general.length) << int(a) << " length " << length << " \"" << s << '"';
      ASSERT_EQ(fast.plain, general.plain) << int(a) << " length " << length << " \"" << s << '"';
    }
  }
}

TEST(FieldScan, EveryByteAndPaddingAsTheGeneralPath) {
  expectTheGeneralPath<',', '"'>();        // CSV
  expectTheGeneralPath<'\x7F', '\x7F'>();  // a line of its own
  expectTheGeneralPath<';', ';'>();        // a journal's description
}

}  // namespace
}  // namespace zx::cli
