// The cancellation mode question: which keys pick which mode, which leave, and that the
// question comes back after a mode returns.
#include <gtest/gtest.h>

#include "cancel/cancel.h"
#include "tests/cancel/cancel_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kQuestion =
    " DO YOU WANT TO CANCEL IN BROWSE OR INDIVIDUAL MODE ( <B> / <I> / <Q> QUIT ) ";

// One row of the Mode table. The keys are queued before the module starts. kReturned is expected
// when one of them leaves the question, kExhausted when the keys run out while it still waits.
// PrintTo makes gtest show the row's name in place of its raw bytes.
struct ModeCase {
  const char* name;
  std::string keys;   // '\r' for Enter
  std::string calls;  // the modes run, in order
  End end;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class Mode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Mode, Dispatch) {
  const ModeCase& mc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  std::string calls;
  // Stand-ins for the two modes; each leaves something on the screen.
  h.rt->modules.add("CCANCLB", [&](Runtime& rt) {
    calls += 'B';
    rt.console.say(12, 0, "LEFT BY BROWSE");
  });
  h.rt->modules.add("CCANCLI", [&](Runtime& rt) {
    calls += 'I';
    rt.console.say(12, 0, "LEFT BY INDIVIDUAL");
  });
  for (char k : mc.keys) k == '\r' ? h.enter() : h.type(std::string(1, k));
  // An early or late exit stops the test here, since the counts below are derived from the
  // expected end.
  ASSERT_EQ(h.runModule(CCANCEL, "CHECKS"), mc.end);
  EXPECT_EQ(calls, mc.calls);

  // Every key was answered by the question, freshly drawn.
  ASSERT_EQ(h.waits(), mc.keys.size() + (mc.end == End::kExhausted ? 1 : 0));
  for (std::size_t i = 0; i < h.waits(); ++i) {
    const Screen& s = h.waitScreen(i);
    EXPECT_EQ(s.text(9, 0, kQuestion.size()), kQuestion) << "wait " << i;
    EXPECT_EQ(s.text(2, 10, 52), "              CHECK CANCELLATION ROUTINE            ");
    EXPECT_EQ(s.rowText(12), std::string(80, ' '));
  }
  // Leaving the question must also wipe the question itself, so every row is blank once the module
  // has returned.
  if (mc.end == End::kReturned) {
    for (int r = 0; r < Screen::kRows; ++r) EXPECT_EQ(h.row(r), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cancel, Mode,
    ::testing::Values(ModeCase{"BrowseThenQuit", "BQ", "B", End::kReturned},
                      ModeCase{"LowerCase", "bix", "BI", End::kReturned},
                      ModeCase{"Individual", "I0", "I", End::kReturned},
                      ModeCase{"ZeroLeaves", "0", "", End::kReturned},
                      ModeCase{"LowerQLeaves", "q", "", End::kReturned},
                      ModeCase{"OtherKeysAskAgain", "\rZ1 ", "", End::kExhausted},
                      ModeCase{"ModeThenAskAgain", "IB", "IB", End::kExhausted}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Checks attributes, box corners and cursor, which the text comparisons in Dispatch do not look
// at. The cursor must rest on row 9 in the column right after the question's last character.
TEST(Cancel, QuestionLayout) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  h.type("Q");
  ASSERT_EQ(h.runModule(CCANCEL, "CHECKS"), End::kReturned);
  const Screen& s = h.waitScreen(0);
  EXPECT_EQ(s.at(2, 10).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(3, 61).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(1, 5).attr, kWhiteOnBlack);
  EXPECT_EQ(s.at(1, 5).ch, 0xDA);  // single-line corners
  EXPECT_EQ(s.at(4, 65).ch, 0xD9);
  EXPECT_EQ(s.at(9, 0).attr, kWhiteOnBlack);
  EXPECT_EQ(s.row(), 9);
  EXPECT_EQ(s.col(), static_cast<int>(kQuestion.size()));
}

}  // namespace
}  // namespace zx::test
