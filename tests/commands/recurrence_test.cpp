// The dates of a scheduled item: month ends, leap days, steps across a year's end, the two ends.
#include "app/commands/recurrence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx::cmd {
namespace {

cli::Day day(int y, int m, int d) {
  return cli::dayNumber(y, m, d);
}

std::vector<std::string> dates(const Recurrence& r, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    if (auto d = r.nth(i)) out.push_back(cli::isoDate(*d));
  return out;
}

TEST(RecurrenceTest, TheDatesOfEachRule) {
  struct Case {
    const char* every;
    cli::Day from;
    std::optional<cli::Day> until;
    std::optional<std::int64_t> count;
    std::vector<std::string> want;  // the first dates, at most six asked
  } cases[] = {
      // The 31st through February and the shorter months, in a common year and a leap year.
      {"monthly:31",
       day(2027, 1, 31),
       {},
       {},
       {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31", "2027-06-30"}},
      {"monthly:31",
       day(2027, 12, 31),
       {},
       {},
       {"2027-12-31", "2028-01-31", "2028-02-29", "2028-03-31", "2028-04-30", "2028-05-31"}},
      {"monthly:29",
       day(2027, 1, 1),
       {},
       {},
       {"2027-01-29", "2027-02-28", "2027-03-29", "2027-04-29", "2027-05-29", "2027-06-29"}},
      // The first day D on or after the first date.
      {"monthly:15",
       day(2027, 1, 20),
       {},
       {},
       {"2027-02-15", "2027-03-15", "2027-04-15", "2027-05-15", "2027-06-15", "2027-07-15"}},
      // 02/29 in leap and common years.
      {"yearly",
       day(2028, 2, 29),
       {},
       {},
       {"2028-02-29", "2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29", "2033-02-28"}},
      // Every 14 days across a year's end; the same in weeks.
      {"14d",
       day(2026, 12, 20),
       {},
       {},
       {"2026-12-20", "2027-01-03", "2027-01-17", "2027-01-31", "2027-02-14", "2027-02-28"}},
      {"2w",
       day(2026, 12, 20),
       {},
       {},
       {"2026-12-20", "2027-01-03", "2027-01-17", "2027-01-31", "2027-02-14", "2027-02-28"}},
      // An end date (itself a date of the item) and a count.
      {"monthly:1",
       day(2027, 1, 1),
       day(2027, 3, 1),
       {},
       {"2027-01-01", "2027-02-01", "2027-03-01"}},
      {"1w", day(2027, 1, 1), {}, 3, {"2027-01-01", "2027-01-08", "2027-01-15"}},
      {"yearly", day(2027, 6, 1), day(2029, 5, 31), {}, {"2027-06-01", "2028-06-01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every);
    auto r = Recurrence::parse(c.every);
    ASSERT_TRUE(r);
    r->first = c.from;
    r->until = c.until;
    r->count = c.count;
    EXPECT_EQ(dates(*r, 6), c.want);
    // The index of the first date on or after each date listed, and the day after it.
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const cli::Day at = *r->nth(std::int64_t(i));
      EXPECT_EQ(r->firstOnOrAfter(at), std::int64_t(i));
      EXPECT_EQ(r->firstOnOrAfter(at - 1), std::int64_t(i));
      EXPECT_EQ(r->firstOnOrAfter(at + 1), std::int64_t(i) + 1);
    }
    EXPECT_EQ(Recurrence::parse(r->every())->every(), r->every());
  }
}

TEST(RecurrenceTest, RulesThatAreNoneAreRefused) {
  for (const char* bad : {"monthly:0", "monthly:32", "monthly:", "monthly:1x", "0d", "-1d", "d",
                          "3x", "weekly", "yearly:2", "9999w", ""})
    EXPECT_FALSE(Recurrence::parse(bad)) << bad;
}

}  // namespace
}  // namespace zx::cmd
