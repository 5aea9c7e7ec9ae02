#include "app/commands/schedule_entry.h"

#include <algorithm>
#include <cstdio>

#include "register/register.h"
#include "runtime/files/dbf.h"

namespace zx::cmd {

std::string shortDate(cli::Day d) {
  int y, m, dd;
  cli::civil(d, y, m, dd);
  char s[16];
  std::snprintf(s, sizeof s, "%02d/%02d/%02d", m, dd, y % 100);
  return s;
}

namespace {

std::string padded(std::string text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text
               : text + std::string(width - text.size(), ' ');
}

// The stored digits of a whole number of the field's units.
std::string fieldNumber(std::int64_t units, const dbf::Field& f) {
  std::string digits = std::to_string(units);
  if (f.decimals > 0) {
    if (digits.size() < std::size_t(f.decimals) + 1)
      digits.insert(0, std::size_t(f.decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - std::size_t(f.decimals), ".");
  }
  return digits;
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string entryRecord(const cli::Register& reg, const Schedule& s, cli::Day day,
                        std::int64_t no) {
  std::string rec = dbf::blankRecord(reg.table().header());
  auto put = [&](std::string_view field, const std::string& text, bool right) {
    const dbf::Field& f = reg.field(field);
    if (text.size() > std::size_t(f.length))
      throw cli::Failure(reg.name() + ": " + std::string(field) + " cannot hold " + text +
                         " (scheduled item " + std::to_string(s.id) + "); nothing more written");
    rec.replace(std::size_t(f.offset), std::size_t(f.length),
                padded(text, std::size_t(f.length), right));
  };
  const dbf::Field& amt = reg.field(reg::AMT);
  std::int64_t units = s.cents;
  for (int d = amt.decimals; d > 2; --d)
    if (__builtin_mul_overflow(units, 10, &units))
      throw cli::Failure(reg.name() + ": AMT cannot hold " + cli::money(s.cents));
  if (amt.decimals < 2 && units % (amt.decimals == 1 ? 10 : 100) != 0)
    throw cli::Failure(reg.name() + ": AMT cannot hold the cents of " + cli::money(s.cents) +
                       "; nothing more written");
  for (int d = amt.decimals; d < 2; ++d) units /= 10;
  const bool deposit = s.kind == ItemKind::kDeposit;
  put(reg::NO, std::to_string(deposit ? 0 : no), true);
  put(reg::CTO, deposit ? std::string(reg::kDepositMarker) : upperAscii(s.payee), false);
  put(reg::AMT, fieldNumber(units, amt), true);
  // Two-digit years name the century nearest this year: a date further off reads as another.
  if (cli::registerDate(shortDate(day)) != day)
    throw cli::Failure(reg.name() + ": DATE cannot hold " + cli::usDate(day) +
                       " in two-digit years (scheduled item " + std::to_string(s.id) +
                       "); nothing more written");
  put(reg::DATE, shortDate(day), false);
  put(reg::MEMO, upperAscii(s.memo), false);
  put(reg::CAN, "F", false);
  return rec;
}

bool holdsItem(const cli::Register& reg, const Schedule& s, const Occurrence& o) {
  if (o.record < 1 || o.record > reg.table().count()) return false;
  std::string rec;
  reg.table().read(o.record, rec);
  rec.append(cli::kSlack, ' ');  // decode reads whole words
  cli::Record r;
  reg.decode(o.record, rec.data(), r);
  const bool deposit = s.kind == ItemKind::kDeposit;
  if (!r.no || !r.cents || *r.cents != s.cents || (*r.no == 0) != deposit || *r.no < 0)
    return false;
  if (r.date != shortDate(o.day)) return false;
  // A check's payee is part of what it is; a deposit's CTO is the marker.
  if (!deposit) {
    // Both without their trailing blanks: the field pads the payee, which may end in blanks.
    auto unpadded = [](std::string_view t) {
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      return t;
    };
    const std::string payee = upperAscii(s.payee);
    if (unpadded(r.cto) != unpadded(payee)) return false;
  }
  return true;
}

namespace {

// The date `it` pending again, on the day it was moved to if it was; the next mark.
std::map<cli::Day, Occurrence>::iterator pendingAgain(Schedule& s,
                                                      std::map<cli::Day, Occurrence>::iterator it) {
  Occurrence& o = it->second;
  if (o.day == it->first) return s.marks.erase(it);
  o.state = Occurrence::kMoved;
  o.record = 0;
  return ++it;
}

}  // namespace

ClaimsByRegister settleClaims(const cli::Register& reg, std::vector<Schedule>& items) {
  ClaimsByRegister c;
  for (Schedule& s : items)
    for (auto it = s.marks.begin(); it != s.marks.end();) {
      Occurrence& o = it->second;
      // An entered date whose record is past the register's end is not in it (the register
      // was put back from a copy): pending again. A record still there stays entered
      // whatever the user changed in it since.
      if (o.state == Occurrence::kEntered && o.record > reg.table().count()) {
        it = pendingAgain(s, it);
        continue;
      }
      if (o.state != Occurrence::kClaimed) {
        ++it;
        continue;
      }
      const ScheduleStore::Claim claim{s.id, it->first, o.record, o.day};
      if (holdsItem(reg, s, o)) {
        c.settled.push_back(claim);
        o.state = Occurrence::kEntered;
        ++it;
      } else {
        c.dropped.push_back(claim);
        it = pendingAgain(s, it);  // never written
      }
    }
  return c;
}

std::vector<DueItem> dueThrough(const std::vector<Schedule>& items, cli::Day through) {
  std::vector<DueItem> out;
  for (const Schedule& s : items) {
    for (std::int64_t n = 0;; ++n) {
      auto due = s.rule.nth(n);
      if (!due) break;
      const Occurrence o = s.at(*due);
      if (o.state == Occurrence::kPending || o.state == Occurrence::kMoved) {
        if (o.day <= through) out.push_back({&s, *due, o.day});
      }
      // Moved dates can fall after later ones: go on past `through` only while marks remain.
      if (*due > through && (s.marks.empty() || *due > s.marks.rbegin()->first)) break;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const DueItem& a, const DueItem& b) {
    return a.day != b.day ? a.day < b.day : a.item->id < b.item->id;
  });
  return out;
}

std::int64_t nextCheckNumber(const cli::Register& reg) {
  const std::uint32_t count = reg.table().count();
  std::string rec;
  cli::Record r;
  for (std::uint32_t recno = count; recno >= 1; --recno) {
    reg.table().read(recno, rec);
    rec.append(cli::kSlack, ' ');  // decode reads whole words
    reg.decode(recno, rec.data(), r);
    const bool enteredDeposit = r.no && *r.no == 0 && r.cto.starts_with(reg::kDepositMarker);
    if (!enteredDeposit || recno == 1) return (r.no ? *r.no : 0) + 1;
  }
  return 1;
}

}  // namespace zx::cmd
