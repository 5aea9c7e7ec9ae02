// `zorbix numbers REGISTER [--break N]`: the check-number audit. Two passes over the register;
// the numbers seen are kept in a table of fixed size (NO holds at most six digits), so memory
// does not grow with the register.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "register/conventions.h"

namespace zx::cmd {

namespace {

constexpr std::int64_t kTableSize = 1000000;  // NO is N(6,0)

// The first record of each check number; numbers beyond the table (a wider NO field) go to a
// map.
class FirstRecords {
 public:
  FirstRecords() : table_(kTableSize, 0) {}
  // Records `recno` for `no` unless it has one; returns the first record.
  std::uint32_t note(std::int64_t no, std::uint32_t recno) {
    std::uint32_t& slot = no < kTableSize ? table_[std::size_t(no)] : wide_[no];
    if (slot == 0) slot = recno;
    return slot;
  }
  std::uint32_t first(std::int64_t no) const {
    if (no < kTableSize) return table_[std::size_t(no)];
    auto it = wide_.find(no);
    return it == wide_.end() ? 0 : it->second;
  }
  // Every number seen, ascending.
  std::vector<std::int64_t> wideNumbers() const {
    std::vector<std::int64_t> v;
    for (const auto& [no, rec] : wide_) v.push_back(no);
    std::sort(v.begin(), v.end());
    return v;
  }
  bool seen(std::int64_t no) const { return first(no) != 0; }

 private:
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::int64_t, std::uint32_t> wide_;
};

struct Run {
  std::int64_t lo, hi;
};

std::string range(std::int64_t a, std::int64_t b) {
  return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
}

// Runs of the numbers seen: a jump of more than `gap` missing numbers starts a new one.
std::vector<Run> runsOf(const FirstRecords& seen, std::int64_t gap) {
  std::vector<Run> runs;
  auto add = [&](std::int64_t no) {
    if (!runs.empty() && no - runs.back().hi - 1 <= gap)
      runs.back().hi = no;
    else
      runs.push_back({no, no});
  };
  for (std::int64_t no = 1; no < kTableSize; ++no)
    if (seen.seen(no)) add(no);
  for (std::int64_t no : seen.wideNumbers()) add(no);
  return runs;
}

// "run 101-122 (21 numbers): missing 105, 110-111"; true when it has gaps.
bool reportRun(std::string& out, const Run& run, const FirstRecords& seen) {
  std::string missing;
  std::int64_t used = 0;
  for (std::int64_t no = run.lo; no <= run.hi;) {
    if (seen.seen(no)) {
      ++used, ++no;
      continue;
    }
    std::int64_t end = no;
    while (end + 1 <= run.hi && !seen.seen(end + 1)) ++end;
    missing += (missing.empty() ? "" : ", ") + range(no, end);
    no = end + 1;
  }
  out += "run " + range(run.lo, run.hi) + " (" + std::to_string(used) + " number" +
         (used == 1 ? "" : "s") + "): " + (missing.empty() ? "no gaps" : "missing " + missing) +
         "\n";
  return !missing.empty();
}

struct Last {
  std::int64_t no = 0;
  cli::Day day = 0;
  std::uint32_t recno = 0;
  std::string date;
};

}  // namespace

int numbers(const Arguments& argv) {
  cli::Args args(argv, {}, {"break"});
  if (args.positional().size() != 1) throw cli::UsageError("numbers takes one REGISTER");
  const std::int64_t gap = args.number("break", 1).value_or(100);
  cli::Register reg(args.positional()[0], false);
  cli::Out out;
  bool problems = false;
  auto line = [&](const std::string& s) {
    out.add(s);
    out.add("\n");
    out.maybeFlush();
    problems = true;
  };

  FirstRecords first;
  reg.forEach([&](const cli::Record& r) {
    if (r.no && reg::recordKind(*r.no) == reg::RecordKind::kCheck) first.note(*r.no, r.recno);
  });
  std::vector<Run> runs = runsOf(first, gap);
  if (runs.empty()) out.add("no checks in the register\n");
  for (const Run& run : runs) {
    std::string text;
    problems |= reportRun(text, run, first);
    out.add(text);
    out.maybeFlush();
  }

  std::vector<Last> last(runs.size());
  reg.forEach([&](const cli::Record& r) {
    if (!r.no) return line("record " + std::to_string(r.recno) + ": NO is not a number");
    const reg::RecordKind kind = reg::recordKind(*r.no);
    if (kind == reg::RecordKind::kNegativeNumber)
      return line("record " + std::to_string(r.recno) + ": the check number " +
                  std::to_string(*r.no) +
                  " is negative: neither a check nor a deposit for the balance");
    if (kind != reg::RecordKind::kCheck) return;
    std::int64_t no = *r.no;
    std::uint32_t firstRec = first.first(no);
    if (firstRec != r.recno)
      line("check " + std::to_string(no) + ": used again in record " + std::to_string(r.recno) +
           " (first in record " + std::to_string(firstRec) + ")");
    std::optional<cli::Day> day = cli::registerDate(r.date);
    if (!day)
      return line("record " + std::to_string(r.recno) + ": check " + std::to_string(no) +
                  ", the date \"" + cli::utf8(r.date) + "\" does not parse");
    auto it = std::upper_bound(runs.begin(), runs.end(), no,
                               [](std::int64_t v, const Run& run) { return v < run.lo; });
    Last& prev = last[std::size_t(it - runs.begin() - 1)];
    if (prev.recno && no<prev.no&& * day> prev.day)
      line("record " + std::to_string(r.recno) + ": check " + std::to_string(no) + " dated " +
           cli::utf8(r.date) + " comes after check " + std::to_string(prev.no) + " dated " +
           prev.date + " (record " + std::to_string(prev.recno) + "): number down, date up");
    prev = {no, *day, r.recno, cli::utf8(r.date)};
  });
  out.flush();
  return problems ? cli::kProblems : cli::kOk;
}

}  // namespace zx::cmd
