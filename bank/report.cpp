#include "bank/report.h"

#include <algorithm>

#include "bank/lines.h"
#include "bank/sum.h"
#include "bank/text.h"
#include "register/register.h"

namespace zx::bank {

using cli::Record;

std::string section(const std::string& title, std::size_t n, const std::string& body) {
  return "\n" + title + " (" + std::to_string(n) + "):\n" + body;
}

void reportItems(const Statement& st, const Clearing& cl, const std::vector<Candidate>& cands,
                 cli::Out& out) {
  std::vector<std::size_t> matched;
  std::string reversals, differ, cleared, missing;
  std::size_t nRev = 0, nDiffer = 0, nCleared = 0, nMissing = 0;
  std::size_t byId = 0, byFingerprint = 0, byRegister = 0;  // the already cleared, by rule
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    const ItemState& s = cl.state(i);
    if (s.fate == Fate::kMatched) {
      matched.push_back(i);
      continue;
    }
    const std::string line = "  " + itemLine(st, st.items[i]);
    switch (s.fate) {
      case Fate::kReversal:
        if (st.items[i].cents > 0) {
          ++nRev;
          reversals += "  " + itemLine(st, st.items[s.partner]) + "\n" + line + "\n";
          for (const std::string& n : s.notes) reversals += "      " + n + "\n";
        }
        break;
      case Fate::kOtherAmount:
        ++nDiffer;
        for (const std::string& n : s.notes) differ += "  " + n + "\n";
        break;
      case Fate::kCleared:
        ++nCleared, ++(s.byFingerprint ? byFingerprint : byId);
        cleared += line + "  already cleared (record " + std::to_string(s.record) + ")\n";
        break;
      case Fate::kCanceled:
        ++nCleared, ++byRegister;
        cleared += line + "  (already canceled: record " + std::to_string(s.record) + ")\n";
        break;
      default:
        ++nMissing, missing += line + "\n";
    }
  }
  std::sort(matched.begin(), matched.end(),
            [&](std::size_t a, std::size_t b) { return cl.state(a).record < cl.state(b).record; });
  out.add("Matched (" + std::to_string(matched.size()) + "):\n");
  std::string pair;
  for (std::size_t i : matched) {
    pair.assign("  ");
    pair += candidate(cands, cl.state(i).record).line;
    pair += "\n      = ";
    appendItemLine(pair, st, st.items[i]);
    pair += '\n';
    out.add(pair);
  }
  if (nRev) out.add(section("Checks the bank paid and reversed, not cleared", nRev, reversals));
  if (nDiffer)
    out.add(section("Checks on the statement for another amount, not cleared", nDiffer, differ));
  if (nCleared) {
    std::string rules;
    auto rule = [&](std::size_t n, const char* what) {
      if (n) rules += std::string(rules.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    rule(byId, "by the bank's id, used by an earlier --apply");
    rule(byFingerprint, "by date, amount and text, used by an earlier --apply under another id");
    rule(byRegister, "by a record the register holds canceled");
    out.add(section("Already cleared", nCleared, cleared + "  (" + rules + ")\n"));
  }
  out.add(section("Statement items not in the register", nMissing, missing));
  if (!st.pending.empty()) {
    std::string p;
    for (const StatementItem& it : st.pending) p += "  " + itemLine(st, it) + "\n";
    out.add(section("Pending at the bank, not matched", st.pending.size(), p));
  }
}

namespace {

std::vector<std::uint32_t> sortedRecnos(const Writes& w) {
  std::vector<std::uint32_t> r;
  for (const auto& c : w.cancel) r.push_back(c.first);
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

void reportOutstanding(const cli::Register& reg, const Statement& st, const Scan& scan,
                       const Writes& w, cli::Out& out) {
  const std::vector<std::uint32_t> recnos = sortedRecnos(w);
  const Sum sum(reg.name());
  std::int64_t outChecks = 0, outDeposits = 0, added = 0;
  std::size_t nChecks = 0, nDeposits = 0, nLeft = 0;
  out.add("\nRegister items not on the statement:\n");
  // Most of a register is canceled: its CAN byte is looked at before anything is decoded.
  auto matched = recnos.begin();
  Record r;
  RecnoText recnoText;
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    if (reg.canceled(bytes)) return;
    while (matched != recnos.end() && *matched < recno) ++matched;
    if (matched != recnos.end() && *matched == recno) return;
    reg.decode(recno, bytes, r);
    if (!r.no || !r.cents || *r.no < 0) return;
    if (r.isCheck())
      sum.add(outChecks, *r.cents), ++nChecks;
    else
      sum.add(outDeposits, *r.cents), ++nDeposits;
    ++nLeft;
    char* p = out.room(2 + registerLineRoom(r) + 1);
    *p++ = ' ', *p++ = ' ';
    p = putRegisterLine(p, r, recnoText);
    *p++ = '\n';
    out.used(p);
    out.maybeFlush();
  });
  if (nLeft == 0) out.add("  none\n");
  for (const Addition& a : w.add) sum.add(added, st.items[a.item].cents);
  if (!st.endingBalance) return;
  const std::int64_t current = sum.minus(sum.minus(*st.endingBalance, -outDeposits), outChecks);
  std::int64_t after = scan.registerBalance;
  sum.add(after, added);
  auto row = [&](const std::string& label, std::int64_t cents, const std::string& note = "") {
    out.add("  " + pad(label, 30) + pad(cli::money(cents), 12, true) + note + "\n");
  };
  out.add(std::string("\nReconciliation (as when the matched items are canceled") +
          (w.add.empty() ? "" : " and the items added") + "):\n");
  row("statement ending balance", *st.endingBalance);
  row("outstanding deposits", outDeposits, "  (" + std::to_string(nDeposits) + ")");
  row("outstanding checks", outChecks, "  (" + std::to_string(nChecks) + ")");
  row("current balance", current);
  row("register balance", after);
  row("difference", sum.minus(current, after));
}

}  // namespace zx::bank
