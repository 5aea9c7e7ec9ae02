// `zorbix numbers REGISTER [--break N]`: the check-number audit. Two passes over the register;
// the numbers seen are kept in a table of fixed size (NO holds at most six digits), so memory
// does not grow with the register.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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
  // Zeroed pages from the system: only the pages of the numbers used are touched.
  FirstRecords() : table_(static_cast<std::uint32_t*>(std::calloc(kTableSize, 4))) {
    if (!table_) throw std::bad_alloc();
  }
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
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t[], Free> table_;
  std::unordered_map<std::int64_t, std::uint32_t> wide_;
};

struct Run {
  std::int64_t lo, hi;
};

// "105" or "110-111", appended.
void appendRange(std::string& out, std::int64_t a, std::int64_t b) {
  char buf[48];
  char* p = cli::putInt(buf, a);
  if (a != b) *p++ = '-', p = cli::putInt(p, b);
  out.append(buf, p);
}
std::string range(std::int64_t a, std::int64_t b) {
  std::string s;
  appendRange(s, a, b);
  return s;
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
    if (!missing.empty()) missing += ", ";
    appendRange(missing, no, end);
    no = end + 1;
  }
  out += "run " + range(run.lo, run.hi) + " (" + std::to_string(used) + " number" +
         (used == 1 ? "" : "s") + "): " + (missing.empty() ? "no gaps" : "missing " + missing) +
         "\n";
  return !missing.empty();
}

// A check's date, ordered by the full year it stands for (yyyymmdd); 0 when the stored text is
// not a register date.
std::int64_t dateOrder(std::string_view stored) {
  const int year = cli::registerYear(stored);
  if (!year) return 0;
  auto pair = [&](int at) { return (stored[at] - '0') * 10 + (stored[at + 1] - '0'); };
  return std::int64_t(year) * 10000 + std::int64_t(pair(0)) * 100 + pair(3);
}

// The check before in the same run.
struct Last {
  std::int64_t no = 0, date = 0;
  std::uint32_t recno = 0;
  char stored[8] = {};  // its date as stored
  std::string shownDate() const { return cli::utf8(std::string_view(stored, sizeof stored)); }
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
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no;
    if (reg.readNo(bytes, no) && reg::recordKind(no) == reg::RecordKind::kCheck)
      first.note(no, recno);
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
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no;
    if (!reg.readNo(bytes, no))
      return line("record " + std::to_string(recno) + ": NO is not a number");
    const reg::RecordKind kind = reg::recordKind(no);
    if (kind == reg::RecordKind::kNegativeNumber)
      return line("record " + std::to_string(recno) + ": the check number " + std::to_string(no) +
                  " is negative: neither a check nor a deposit for the balance");
    if (kind != reg::RecordKind::kCheck) return;
    const std::string_view stored = reg.date(bytes);
    std::uint32_t firstRec = first.first(no);
    if (firstRec != recno)
      line("check " + std::to_string(no) + ": used again in record " + std::to_string(recno) +
           " (first in record " + std::to_string(firstRec) + ")");
    const std::int64_t date = dateOrder(stored);
    if (!date)
      return line("record " + std::to_string(recno) + ": check " + std::to_string(no) +
                  ", the date \"" + cli::utf8(stored) + "\" does not parse");
    auto it = std::upper_bound(runs.begin(), runs.end(), no,
                               [](std::int64_t v, const Run& run) { return v < run.lo; });
    Last& prev = last[std::size_t(it - runs.begin() - 1)];
    if (prev.recno && no < prev.no && date > prev.date)
      line("record " + std::to_string(recno) + ": check " + std::to_string(no) + " dated " +
           cli::utf8(stored) + " comes after check " + std::to_string(prev.no) + " dated " +
           prev.shownDate() + " (record " + std::to_string(prev.recno) + "): number down, date up");
    prev.no = no, prev.date = date, prev.recno = recno;
    std::memcpy(prev.stored, stored.data(), sizeof prev.stored);  // a register date: 8 bytes
  });
  out.flush();
  return problems ? cli::kProblems : cli::kOk;
}

}  // namespace zx::cmd
