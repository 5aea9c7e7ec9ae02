// `zorbix statement REGISTER STATEMENT [--apply [--add] [--review]] [--days N] ...`: clears the
// register's outstanding items from the bank's statement download.
//
// The statement is held (it is small); the register is read twice, record by record. The first
// pass keeps the records a statement item could clear: those of an amount the statement has,
// and the checks whose number it names; it also adds up the register's balance. The pairing
// is then made per group of one amount (or one check number and amount): the most items
// matched and, among those, the smallest total distance between posting and register dates. Groups
// are small, so matching costs O((n + m) log n). The second pass lists what stays outstanding and
// adds up the reconciliation; it decodes no canceled record. The work is the bank library's
// (bank/); this file reads the command line and calls it in order.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "bank/add.h"
#include "bank/amount.h"
#include "bank/apply.h"
#include "bank/lines.h"
#include "bank/matcher.h"
#include "bank/report.h"
#include "bank/review.h"
#include "bank/scan.h"
#include "bank/statement.h"
#include "bank/store.h"
#include "register/register.h"
#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx::cmd {

namespace {

using namespace bank;

std::optional<std::int64_t> balanceOption(const cli::Args& args) {
  auto v = args.value("balance");
  if (!v) return std::nullopt;
  auto cents = parseAmount(*v);
  if (!cents) throw cli::UsageError("--balance needs an amount, such as 2345.67");
  return cents;
}

// --memo: one character of the register's code page, upper case, as the console takes a
// memo key.
std::string memoKey(std::string_view utf8) {
  std::size_t n = 0;
  const std::optional<char32_t> ch = firstUtf8(utf8, n);
  const std::optional<std::uint8_t> b = ch && n == utf8.size() ? unicodeToCp437(*ch) : std::nullopt;
  if (!b || *b < 0x20 || *b == 0x7F)
    throw cli::UsageError(
        "--memo needs a memo key: one letter, digit or sign of the register's code page, such "
        "as B");
  return upper(std::string(1, char(*b)));
}

struct Options {
  int days = 5;
  bool write = false, add = false, review = false;
  std::optional<long> numberFrom;
  std::string memo = "B";
};

Options options(const cli::Args& args) {
  Options o;
  o.days = int(args.number("days", 0).value_or(5));
  o.write = args.has("apply");
  o.add = args.has("add");
  o.review = args.has("review");
  o.numberFrom = args.number("number-from", 1);
  if (auto m = args.value("memo")) o.memo = memoKey(*m);
  if ((o.add || o.review) && !o.write)
    throw cli::UsageError(std::string(o.add ? "--add" : "--review") + " works with --apply only");
  return o;
}

}  // namespace

int statement(const Arguments& argv) {
  cli::Args args(argv, {"apply", "add", "review"},
                 {"days", "columns", "balance", "number-from", "memo", "date-order", "account"});
  if (args.positional().size() != 2)
    throw cli::UsageError("statement takes a REGISTER and a STATEMENT file");
  const Options o = options(args);
  std::optional<std::int64_t> balance = balanceOption(args);
  std::unique_ptr<Review> review;
  if (o.review) review = std::make_unique<Review>();
  // The lock first: a register the console program has open is refused before anything.
  cli::Register reg(args.positional()[0], o.write);
  std::unique_ptr<StatementDb> db = StatementDb::open(reg.name(), false);
  Claims claims;
  if (db) claims = settleClaims(reg, *db);
  DbMemory memory(db.get());
  ReadOptions ro;
  ro.columns = args.value("columns").value_or("");
  ro.dateOrder = args.value("date-order").value_or("");
  ro.account = args.value("account").value_or("");
  ro.memory = &memory;
  Statement st = readStatement(args.positional()[1], ro);
  if (balance)
    st.endingBalance = balance, st.balanceDay.reset(), st.balanceSource = "given with --balance";
  for (const std::string& w : st.warnings) cli::message(w);

  for (const std::string& n : claims.notes) cli::message(n);

  Clearing cl(st, o.days);
  cl.markUsed(claims.used);
  cl.markReversals();
  Scan scan = scanRegister(reg, cl, st, o.add);
  cl.match(scan.cands);

  cli::Out out;
  if (!st.account.empty()) out.add("Account " + st.account + "\n");
  reportHeading(st, out);
  if (!st.checkNumbers)
    out.add(
        "The statement gives no check numbers: checks can only be matched by amount and "
        "date.\n");
  reportItems(st, cl, scan.cands, out);

  Writes w;
  for (std::size_t i = 0; i < st.items.size(); ++i)
    if (cl.state(i).fate == Fate::kMatched) w.cancel.push_back({cl.state(i).record, i});
  std::sort(w.cancel.begin(), w.cancel.end());
  Adder adder(reg, st);
  if (o.add) w.add = adder.plan(cl, scan, o.numberFrom, o.memo);
  if (!w.add.empty()) {
    std::string body;
    for (const Addition& a : w.add) body += "  " + additionLine(st, a) + "\n";
    out.add(section("To add to the register, canceled", w.add.size(), body));
  }
  reportOutstanding(reg, st, cl, scan, w, out);

  for (const std::string& b : scan.bad) cli::message(b);
  out.add("\n");
  if (!o.write) {
    out.add("Would mark " + std::to_string(w.cancel.size()) +
            " record(s) canceled; nothing written (--apply writes them).\n");
    out.flush();
    return scan.bad.empty() ? cli::kOk : cli::kProblems;
  }
  if (!scan.bad.empty()) {
    out.flush();
    throw cli::Failure(reg.name() + ": records that cannot be read; nothing written");
  }
  out.flush();
  if (review) {
    std::erase_if(w.cancel, [&](const auto& c) {
      return !review->ask("cancel " + candidate(scan.cands, c.first).line +
                          "\n     = " + itemLine(st, st.items[c.second]));
    });
    std::erase_if(w.add, [&](const Addition& a) {
      return !review->ask("add " + additionLine(st, a) +
                          "\n     = " + itemLine(st, st.items[a.item]));
    });
  }
  if (w.cancel.empty() && w.add.empty() && !db) {
    out.add("Marked 0 record(s) canceled.\n");
    out.flush();
    return cli::kOk;
  }
  // Every record to append is made before anything is written: a value that does not fit
  // stops the run with nothing written.
  const std::vector<std::string> appended = adder.records(w.add);
  if (!db) db = StatementDb::open(reg.name(), true);
  memory.attach(db.get());
  apply(reg, st, cl, w, appended, *db, claims, out);
  out.flush();
  return cli::kOk;
}

}  // namespace zx::cmd
