/*
 * Turns the statement items that matching found missing from the register into fixed-width DBF
 * records. plan picks the items and settles number, payee and memo; record lays one Addition out
 * in the register's field widths. Nothing here writes to the table: records builds the whole
 * batch, so a value that does not fit throws before the first append. An Addition names its item
 * by index and has meaning only with the Statement it was planned from.
 */
#include "bank/add.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bank/lines.h"
#include "bank/text.h"
#include "register/register.h"

namespace zx::bank {

namespace {

// The units count the field's last decimal place, so only a point has to be put in. Zeros up to
// decimals + 1 digits keep one digit before it: 5 units with 2 decimals become "005", then "0.05".
// The units must not be negative, or the sign would land among those zeros.
std::string fieldNumber(std::int64_t units, const dbf::Field& f) {
  std::string digits = std::to_string(units);
  if (f.decimals > 0) {
    digits = pad(digits, std::size_t(f.decimals) + 1, true);
    for (char& c : digits)
      if (c == ' ') c = '0';
    digits.insert(digits.size() - std::size_t(f.decimals), ".");
  }
  return digits;
}

}  // namespace

std::vector<Addition> Adder::plan(const Clearing& cl, const Scan& scan, std::optional<long> from,
                                  const std::string& memoKey) {
  std::vector<Addition> out;
  // Without a start number this 0 is not used: the first charge throws below, while a plan of
  // deposits alone needs no number.
  std::int64_t next = from.value_or(0);
  const std::size_t ctoWidth = std::size_t(reg_.field(reg::CTO).length);
  const std::size_t memoWidth = std::size_t(reg_.field(reg::MEMO).length);
  for (std::size_t i = 0; i < st_.items.size(); ++i) {
    if (cl.state(i).fate != Fate::kNotInRegister) continue;
    const StatementItem& it = st_.items[i];
    if (it.check) {
      // A check (or a deposit slip) is the user's own item, not the bank's: made a charge under
      // another number and a payee the bank does not know, it would be a wrong record.
      cli::message(st_.whereWord + " " + std::to_string(it.where) + ": " +
                   (it.cents < 0 ? "check " : "number ") + std::to_string(*it.check) +
                   " is not in the register: enter it; --add adds only the bank's own items");
      continue;
    }
    Addition a{i, 0, "", ""};
    if (it.cents > 0) {
      a.cto = std::string(reg::kDepositMarker);
      a.memo = registerText(it.description, memoWidth);
    } else {
      if (!from) throw cli::UsageError("--add needs --number-from N for the bank's charges");
      while (std::binary_search(scan.numbersInUse.begin(), scan.numbersInUse.end(), next)) ++next;
      a.no = next++;
      a.cto = registerText(it.description, ctoWidth);
      a.memo = memoKey;
      // Looked up by the payee text as it will be stored. The memo with the highest count wins,
      // the first of them on a tie; a payee without memos keeps memoKey.
      auto m = scan.memos.find(a.cto);
      if (m != scan.memos.end() && !m->second.empty())
        a.memo = std::max_element(m->second.begin(), m->second.end(), [](auto& x, auto& y) {
                   return x.second < y.second;
                 })->first;
    }
    out.push_back(a);
  }
  return out;
}

std::string Adder::record(const Addition& a) const {
  const StatementItem& it = st_.items[a.item];
  std::string rec = dbf::blankRecord(reg_.table().header());
  auto put = [&](std::string_view field, const std::string& text, bool right) {
    const dbf::Field& f = reg_.field(field);
    // The length test and the padding together keep the record's size and the offsets of the
    // fields after this one.
    if (text.size() > std::size_t(f.length))
      throw cli::Failure(reg_.name() + ": " + std::string(field) + " cannot hold " + text + " (" +
                         st_.whereWord + " " + std::to_string(it.where) + "); nothing written");
    rec.replace(std::size_t(f.offset), std::size_t(f.length),
                pad(text, std::size_t(f.length), right));
  };
  const dbf::Field& amt = reg_.field(reg::AMT);
  // The sign is dropped because AMT holds the size alone; clearedWith in apply.cpp tells a charge
  // from a deposit by NO.
  std::int64_t units = std::llabs(it.cents);
  // Cents are scaled to the field's last decimal place: 1250 cents are 12500 units with three
  // decimals and 125 with one. The remainder is tested before the division, so 1255 cents in a
  // one-decimal field throw instead of losing 5.
  for (int d = amt.decimals; d > 2; --d) units *= 10;
  if (amt.decimals < 2 && units % (amt.decimals == 1 ? 10 : 100) != 0)
    throw cli::Failure(reg_.name() + ": AMT cannot hold the cents of " + cli::money(it.cents) +
                       "; nothing written");
  for (int d = amt.decimals; d < 2; ++d) units /= 10;
  int y, m, d;
  cli::civil(it.day, y, m, d);
  char date[16];
  // Two digits of the year are kept: 2024-11-30 is stored as 11/30/24.
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", m, d, y % 100);
  put(reg::NO, std::to_string(a.no), true);
  put(reg::CTO, a.cto, false);
  put(reg::AMT, fieldNumber(units, amt), true);
  put(reg::DATE, date, false);
  put(reg::MEMO, a.memo, false);
  put(reg::CAN, "T", false);
  return rec;
}

std::vector<std::string> Adder::records(const std::vector<Addition>& as) const {
  std::vector<std::string> out;
  out.reserve(as.size());
  for (const Addition& a : as) out.push_back(record(a));
  return out;
}

std::string additionLine(const Statement& st, const Addition& a) {
  const StatementItem& it = st.items[a.item];
  std::string kind = a.no ? "charge " + pad(std::to_string(a.no), 6, true) : "deposit     ";
  return kind + "  " + cli::isoDate(it.day) + "  " + pad(cli::money(it.cents), 11, true) + "  " +
         cli::utf8(a.no ? a.cto : std::string(reg::kDepositMarker)) + "  memo " + cli::utf8(a.memo);
}

}  // namespace zx::bank
