/*
 * Turns the outcome of a statement run into report text appended to `out`; the statement, the item
 * states and the planned writes are only read. Item sections are gathered in strings first, since
 * a heading carries its count. The reconciliation totals what stays open in the register and
 * compares the bank's balance with the register's as they would stand once `w` is carried out.
 * Checks the bank paid for another amount are looked up once and serve both that total and the
 * line explaining a difference.
 */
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
  // Matched items are kept as indexes so that they can be printed in record order; the other
  // sections keep the statement's order.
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
        // Only the item with a positive amount prints, with its partner's line above its own, so a
        // pair marked on both sides is listed and counted once.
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
      // A fate without a case above lands here, kNotInRegister among them.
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
  // Unlike the optional sections around it, this one is printed even when empty, with a count of
  // 0.
  out.add(section("Statement items not in the register", nMissing, missing));
  if (!st.pending.empty()) {
    std::string p;
    for (const StatementItem& it : st.pending) p += "  " + itemLine(st, it) + "\n";
    out.add(section("Pending at the bank, not matched", st.pending.size(), p));
  }
}

void reportHeading(const Statement& st, cli::Out& out) {
  std::string s;
  if (st.firstDay && st.lastDay)
    s += "Statement period " + cli::isoDate(*st.firstDay) + " to " + cli::isoDate(*st.lastDay);
  if (st.endingBalance) {
    s += s.empty() ? "Ending balance " : ", ending balance ";
    s += cli::money(*st.endingBalance);
    if (st.balanceDay) s += " as of " + cli::isoDate(*st.balanceDay);
    if (!st.balanceSource.empty()) s += " (" + st.balanceSource + ")";
  }
  if (!s.empty()) out.add(s + "\n");
}

namespace {

// A check the bank paid for another amount: the item and the register's record of that number.
struct PaidOtherwise {
  std::size_t item;
  // Points into the caller's candidate list, which must outlive this and must not be resized
  // meanwhile.
  const Candidate* record;
};

// The checks the bank paid for another amount, by record: listed with them, not again as not
// on the statement. One pass over the candidates, whatever the number of such items.
std::vector<PaidOtherwise> paidOtherwise(const Statement& st, const Clearing& cl,
                                         const std::vector<Candidate>& cands) {
  std::vector<std::pair<std::int64_t, std::size_t>> byNumber;  // check number, item
  for (std::size_t i = 0; i < st.items.size(); ++i)
    if (cl.state(i).fate == Fate::kOtherAmount && st.items[i].check)
      byNumber.push_back({*st.items[i].check, i});
  std::vector<PaidOtherwise> out;
  if (byNumber.empty()) return out;
  std::sort(byNumber.begin(), byNumber.end());
  for (const Candidate& c : cands) {
    if (c.can) continue;
    // Item index 0 is the lowest possible second half, so the search lands on the first entry of
    // that number: for check 1041 with entries (1041, 3) and (1041, 7), it starts at (1041, 3).
    auto at =
        std::lower_bound(byNumber.begin(), byNumber.end(), std::make_pair(c.no, std::size_t(0)));
    // One record can pair with several items and one item with several records, so both users of
    // the result have to skip repeats. An equal amount is no mismatch and is left out.
    for (; at != byNumber.end() && at->first == c.no; ++at)
      if (c.cents != st.items[at->second].cents) out.push_back({at->second, &c});
  }
  // Record order puts the entries of one record next to each other, which reportOutstanding relies
  // on when it compares an entry with the one before.
  std::sort(out.begin(), out.end(), [](const PaidOtherwise& a, const PaidOtherwise& b) {
    return a.record->recno < b.record->recno;
  });
  return out;
}

// The one line that says where the difference comes from: the bank's items the register lacks
// (fees, interest), the checks paid for another amount.
std::string differenceLine(const Statement& st, const Clearing& cl,
                           const std::vector<PaidOtherwise>& paidElse, const Writes& w,
                           std::int64_t difference, const Sum& sum) {
  if (difference == 0) return "";
  std::int64_t missing = 0, paid = 0;
  std::size_t nMissing = 0;
  // Items about to be added are already in the register balance being compared, so they explain
  // none of the difference.
  std::vector<bool> added(st.items.size());
  for (const Addition& a : w.add) added[a.item] = true;
  for (std::size_t i = 0; i < st.items.size(); ++i)
    if (cl.state(i).fate == Fate::kNotInRegister && !added[i])
      sum.add(missing, st.items[i].cents), ++nMissing;
  std::string checks;
  std::vector<bool> counted(st.items.size());
  for (const PaidOtherwise& p : paidElse) {
    // An item listed against two records is still one payment at the bank: its amount is summed
    // once, and the text quotes the first record.
    if (counted[p.item]) continue;
    counted[p.item] = true;
    const StatementItem& it = st.items[p.item];
    sum.add(paid, it.cents);
    checks += (checks.empty() ? "" : ", ") + std::string("check ") + std::to_string(*it.check) +
              ": " + cli::money(it.cents) + ", register " + cli::money(p.record->cents);
  }
  std::string s = "  the difference: ";
  std::vector<std::string> parts;
  if (nMissing)
    parts.push_back(cli::money(missing) + " in " + std::to_string(nMissing) +
                    " statement item(s) not in the register (fees, interest)");
  if (!checks.empty())
    parts.push_back(cli::money(paid) + " in checks the bank paid for another amount (" + checks +
                    ")");
  // The bank's whole amount is taken off, not the gap between the two amounts, because the
  // register's check is still outstanding. Say both sides start at 1000.00, the register holds a
  // check of 50.00 and the bank paid 55.00: current is 945.00 - 50.00 = 895.00, the register
  // 950.00, the difference -55.00, and the rest 0.
  const std::int64_t rest = sum.minus(sum.minus(difference, missing), paid);
  if (rest != 0 || parts.empty())
    parts.push_back(cli::money(rest) + " not explained by this statement's items");
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "; " : "") + parts[i];
  return s + "\n";
}

// The records the run would cancel, in ascending order for the binary searches and the merge in
// reportOutstanding.
std::vector<std::uint32_t> sortedRecnos(const Writes& w) {
  std::vector<std::uint32_t> r;
  for (const auto& c : w.cancel) r.push_back(c.first);
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

void reportOutstanding(const cli::Register& reg, const Statement& st, const Clearing& cl,
                       const Scan& scan, const Writes& w, cli::Out& out) {
  // Starts as the records to be canceled and then also takes in the checks paid for another
  // amount: together, the records the register pass leaves out.
  std::vector<std::uint32_t> recnos = sortedRecnos(w);
  const std::vector<PaidOtherwise> paidElse = paidOtherwise(st, cl, scan.cands);
  const Sum sum(reg.name());
  std::int64_t outChecks = 0, outDeposits = 0, added = 0;
  std::size_t nChecks = 0, nDeposits = 0, nLeft = 0;
  // A check paid for another amount stays outstanding but is listed with those checks: counted
  // here, and passed over by the pass as the matched records are.
  std::size_t nPaid = 0;
  for (std::size_t i = 0; i < paidElse.size(); ++i) {
    const Candidate& c = *paidElse[i].record;
    // Skips a record repeated for a second item, and one this run cancels, which is no longer
    // outstanding.
    if ((i && paidElse[i - 1].record == &c) ||
        std::binary_search(recnos.begin(), recnos.end(), c.recno))
      continue;
    // A candidate's check amount has the opposite sign to the stored record's, which the pass
    // below adds as it is; the minus brings both into one total.
    sum.add(outChecks, -c.cents), ++nChecks, ++nPaid;
    // Inserted in place to keep the list sorted. All insertions must come before `matched` is
    // taken below, since they can invalidate iterators.
    recnos.insert(std::upper_bound(recnos.begin(), recnos.end(), c.recno), c.recno);
  }
  out.add("\nRegister items not on the statement:\n");
  // Most of a register is canceled: its CAN byte is looked at before anything is decoded.
  auto matched = recnos.begin();
  Record r;
  RecnoText recnoText;
  // A merge of two ascending lists: `matched` only moves forward, so the records have to arrive in
  // ascending number, or one to be left out would be listed and totaled.
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    if (reg.canceled(bytes)) return;
    while (matched != recnos.end() && *matched < recno) ++matched;
    if (matched != recnos.end() && *matched == recno) return;
    reg.decode(recno, bytes, r);
    // A record without a number or an amount, or with a negative number, is neither listed nor
    // totaled.
    if (!r.no || !r.cents || *r.no < 0) return;
    if (r.isCheck())
      sum.add(outChecks, *r.cents), ++nChecks;
    else
      sum.add(outDeposits, *r.cents), ++nDeposits;
    ++nLeft;
    // The line is built directly in the output's buffer. The room asked for covers the two spaces,
    // the line and the newline, so anything added to the line must be added here too.
    char* p = out.room(2 + registerLineRoom(r) + 1);
    *p++ = ' ', *p++ = ' ';
    p = putRegisterLine(p, r, recnoText);
    *p++ = '\n';
    out.used(p);
    out.maybeFlush();
  });
  // Checks paid for another amount are not in nLeft, so "none" can stand above a nonzero total of
  // outstanding checks.
  if (nLeft == 0) out.add("  none\n");
  for (const Addition& a : w.add) sum.add(added, st.items[a.item].cents);
  if (!st.endingBalance) {
    out.add(
        "\nNo reconciliation: the statement gives no ending balance (--balance AMOUNT gives "
        "it).\n");
    return;
  }
  // The bank's items posted after the day its balance is as of are not in that balance.
  std::int64_t later = 0;
  std::string laterItems;
  std::size_t nLater = 0;
  if (st.balanceDay)
    for (const StatementItem& it : st.items)
      if (it.day > *st.balanceDay) {
        // An item dated on the balance day itself counts as already in the balance.
        sum.add(later, it.cents);
        // The first five are named and the rest only counted: seven items give five names and "and
        // 2 more".
        if (++nLater <= 5)
          laterItems += std::string(nLater > 1 ? ", " : "") + st.whereWord + " " +
                        std::to_string(it.where) + " (" + cli::isoDate(it.day) + ", " +
                        cli::money(it.cents) + ")";
      }
  if (nLater > 5) laterItems += " and " + std::to_string(nLater - 5) + " more";
  // The negated arguments turn minus into plus: ending balance + later items + deposits - checks.
  // With 1000.00, later items of -20.00, deposits of 50.00 and checks of 130.00, current is
  // 900.00.
  const std::int64_t current =
      sum.minus(sum.minus(sum.minus(*st.endingBalance, -later), -outDeposits), outChecks);
  std::int64_t after = scan.registerBalance;
  sum.add(after, added);
  auto row = [&](const std::string& label, std::int64_t cents, const std::string& note = "") {
    out.add("  " + pad(label, 30) + pad(cli::money(cents), 12, true) + note + "\n");
  };
  out.add(std::string("\nReconciliation (as when the matched items are canceled") +
          (w.add.empty() ? "" : " and the items added") + "):\n");
  row("statement ending balance", *st.endingBalance,
      st.balanceDay ? "  (as of " + cli::isoDate(*st.balanceDay) + ")" : "");
  if (nLater)
    row("posted after " + cli::isoDate(*st.balanceDay), later,
        "  (" + std::to_string(nLater) + ": " + laterItems + ")");
  row("outstanding deposits", outDeposits, "  (" + std::to_string(nDeposits) + ")");
  row("outstanding checks", outChecks,
      "  (" + std::to_string(nChecks) +
          (nPaid == 0 ? "" : ", " + std::to_string(nPaid) + " paid for another amount") + ")");
  row("current balance", current);
  row("register balance", after);
  // Negative when the bank's side comes out lower than the register's.
  const std::int64_t difference = sum.minus(current, after);
  row("difference", difference);
  out.add(differenceLine(st, cl, paidElse, w, difference, sum));
}

}  // namespace zx::bank
