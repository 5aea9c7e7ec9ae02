#include "bank/csv.h"

#include <csv.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "bank/amount.h"
#include "bank/check_number.h"
#include "bank/dates.h"
#include "bank/fingerprint.h"
#include "bank/text.h"

namespace zx::bank {

namespace {

// ---- CSV ----

enum Role {
  kDate,
  kAmount,
  kDebit,
  kCredit,
  kCheck,
  kDescription,
  kKind,
  kStatus,
  kDirection,
  kRoles
};
const char* const kRoleNames[kRoles] = {"date",        "amount", "debit",  "credit",   "check",
                                        "description", "kind",   "status", "direction"};

// Header names taken for each role, compared in lower case without blanks or punctuation, the
// first found of the list winning ("Posting Date" over "Transaction Date").
const std::vector<std::string>& knownNames(Role r) {
  static const std::vector<std::string> names[kRoles] = {
      {"date", "postingdate", "posteddate", "posted", "dateposted", "buchungstag", "buchungsdatum",
       "bookingdate", "transactiondate", "datum", "valuedate", "valuta", "wertstellung"},
      {"amount", "amt", "transactionamount", "betrag", "betrageur", "umsatz", "value", "montant",
       "importe", "bedrag", "bedrageur"},
      {"debit", "debits", "withdrawal", "withdrawals", "paidout", "moneyout", "debitamount", "out",
       "soll"},
      {"credit", "credits", "deposit", "deposits", "paidin", "moneyin", "creditamount", "in",
       "haben"},
      {"checkorslip", "checknumber", "checkno", "check", "checknum", "cheque", "chequenumber",
       "chequeno", "chk", "num", "number", "no", "schecknummer"},
      {"description", "verwendungszweck", "payee", "name", "narrative", "memo", "transaction",
       "merchant", "text", "beguenstigterzahlungspflichtiger", "naamomschrijving", "omschrijving"},
      {"details", "type", "transactiontype", "buchungstext", "kind", "umsatzart"},
      {"status", "transactionstatus", "state"},
      {"direction", "afbij", "debitcredit", "creditdebit", "drcr", "crdr", "dc", "cd", "sollhaben",
       "sh", "creditdebitindicator", "debitcreditindicator", "bijaf"},
  };
  return names[r];
}

struct CsvRow {
  std::size_t line;
  std::vector<std::string> fields;
};

struct CsvState {
  std::vector<CsvRow> rows;
  std::vector<std::string> current;
  std::size_t line = 0, rowLine = 0;
  bool rowOpen = false;
  bool tooMany = false;
};

void onField(void* s, std::size_t len, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  st.current.push_back(
      visibleText(trimmedView(std::string_view(static_cast<const char*>(s), len))));
}
void onRow(int, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  if (st.rows.size() >= kStatementMaxItems + 100) st.tooMany = true;
  const std::size_t fields = st.current.size();
  if (!st.tooMany) st.rows.push_back({st.rowLine, std::move(st.current)});
  st.current.clear();
  st.current.reserve(fields);  // the next row's cells in one allocation
  st.rowOpen = false;
}

// The delimiter the first lines use most: ',', ';' or a tab.
unsigned char delimiterOf(std::string_view header) {
  std::size_t comma = 0, semi = 0, tab = 0;
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    comma += c == ',', semi += c == ';', tab += c == '\t';
  }
  if (semi > comma && semi >= tab) return ';';
  if (tab > comma && tab > semi) return '\t';
  return ',';
}

// What libcsv's error means in a bank's file.
std::string csvTrouble(int code) {
  if (code == CSV_EPARSE)
    return "a quote inside a field that does not start with one, or text after a closing quote: "
           "not a CSV file as banks write it";
  if (code == CSV_ENOMEM || code == CSV_ETOOBIG) return "a field too large to read";
  return "not a CSV file as banks write it";
}

std::vector<CsvRow> csvRows(const std::string& file, std::string_view body) {
  struct csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) throw cli::Failure("out of memory");
  std::size_t tenth = 0;
  for (int i = 0; i < 10 && tenth != std::string_view::npos; ++i)
    tenth = body.find('\n', tenth + 1);
  csv_set_delim(&p, delimiterOf(body.substr(0, tenth)));
  CsvState st;
  std::string problem;
  // Fed a line at a time, so each row knows the line it starts on.
  for (std::size_t at = 0; at < body.size() && problem.empty() && !st.tooMany;) {
    std::size_t nl = body.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
    ++st.line;
    if (!st.rowOpen) st.rowLine = st.line, st.rowOpen = true;
    std::string_view piece = body.substr(at, end - at);
    if (csv_parse(&p, piece.data(), piece.size(), onField, onRow, &st) != piece.size())
      problem = file + ": line " + std::to_string(st.line) + ": " + csvTrouble(csv_error(&p));
    // An empty line outside a quote holds no row: the next row starts on a later line.
    if (st.rowOpen && st.rowLine == st.line && trimmedView(piece).empty()) st.rowOpen = false;
    at = end;
  }
  if (problem.empty() && !st.tooMany && csv_fini(&p, onField, onRow, &st) != 0)
    problem = file + ": line " + std::to_string(st.rowLine) + ": a quote is not closed";
  csv_free(&p);
  if (st.tooMany)
    problem = file + ": more than " + std::to_string(kStatementMaxItems) +
              " rows, more than a statement holds";
  if (!problem.empty()) badInput(file, {problem});
  return st.rows;
}

std::string rowText(const CsvRow& row) {
  std::string s;
  for (const std::string& f : row.fields) {
    std::string t = trim(f);
    if (!t.empty()) s += (s.empty() ? "" : ", ") + t;
  }
  return shortened(s);
}

// What a header row is remembered by: its names, trimmed, joined by commas.
std::string headerKey(const CsvRow& row) {
  std::string s;
  for (std::size_t i = 0; i < row.fields.size(); ++i) s += (i ? "," : "") + trim(row.fields[i]);
  return s;
}

// "it has Date, Description, ..." for a message about the header.
std::string namesOf(const CsvRow& header) {
  std::string s;
  for (const std::string& f : header.fields)
    if (!trim(f).empty()) s += (s.empty() ? "" : ", ") + trim(f);
  return s.empty() ? "it is empty" : "it has " + shortened(s);
}

// How many of the row's cells are names some role is known by: how much it looks a header.
std::size_t knownNamesIn(const CsvRow& row) {
  std::size_t n = 0;
  for (const std::string& f : row.fields) {
    const std::string name = lowerTrim(f);
    bool known = false;
    for (int r = 0; r < kRoles && !known && !name.empty(); ++r)
      for (const std::string& k : knownNames(Role(r))) known |= k == name;
    n += known;
  }
  return n;
}

// The column of each role: named by `roles` (--columns or remembered), else found by its header
// name. `probe`: nullopt instead of the message when the row is no header.
std::optional<std::vector<int>> columnsOf(const std::string& file, const CsvRow& header,
                                          const std::string& roles, bool probe) {
  std::vector<int> col(kRoles, -1);
  std::map<Role, std::string> wanted, asGiven;
  std::stringstream ss(roles);
  for (std::string part; std::getline(ss, part, ',');) {
    std::size_t eq = part.find('=');
    int role = -1;
    for (int r = 0; r < kRoles && eq != std::string::npos; ++r)
      if (lowerTrim(part.substr(0, eq)) == kRoleNames[r]) role = r;
    if (role < 0)
      throw cli::UsageError(
          "--columns takes ROLE=NAME pairs, roles date, amount, debit, credit, check, "
          "description, kind, status, direction");
    wanted[Role(role)] = lowerTrim(part.substr(eq + 1));
    asGiven[Role(role)] = trim(part.substr(eq + 1));
  }
  auto taken = [&](std::size_t i) {
    return std::find(col.begin(), col.end(), int(i)) != col.end();
  };
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < header.fields.size(); ++i)
      if (lowerTrim(header.fields[i]) == name && !taken(i)) return int(i);
    return -1;
  };
  for (int r = 0; r < kRoles; ++r) {
    if (wanted.count(Role(r))) {
      col[r] = find(wanted[Role(r)]);
      if (col[r] < 0 && probe) return std::nullopt;
      if (col[r] < 0)
        badInput(file, {file + ": line " + std::to_string(header.line) + ": no column \"" +
                        asGiven[Role(r)] + "\" in the header (" + namesOf(header) + ")"});
    }
  }
  for (int r = 0; r < kRoles; ++r)
    for (const std::string& n : knownNames(Role(r)))
      if (col[r] < 0 && !wanted.count(Role(r))) col[r] = find(n);
  // A direction column named as the kind ("kind=Af Bij", as it had to be named before) is the
  // direction still: its words give the amounts' side.
  if (col[kDirection] < 0 && col[kKind] >= 0) {
    const std::vector<std::string>& d = knownNames(kDirection);
    if (std::find(d.begin(), d.end(), lowerTrim(header.fields[std::size_t(col[kKind])])) != d.end())
      col[kDirection] = col[kKind];
  }
  if (probe && (col[kDate] < 0 || (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)))
    return std::nullopt;
  std::string where = file + ": line " + std::to_string(header.line) + ": ";
  std::vector<std::string> missing;
  if (col[kDate] < 0)
    missing.push_back(where + "no date column in the header (" + namesOf(header) +
                      "); name it with --columns date=NAME");
  if (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)
    missing.push_back(where + "no amount column, nor debit and credit columns, in the header (" +
                      namesOf(header) + "); name it with --columns amount=NAME");
  if (!missing.empty()) badInput(file, missing);
  return col;
}

bool pendingStatus(const std::string& status) {
  static const std::set<std::string> words = {
      "pending",    "pend",       "notposted",  "unposted",  "authorized",
      "authorised", "vorgemerkt", "ausstehend", "inprocess", "processing"};
  return words.count(lowerTrim(status)) > 0;
}

// The side of the account a direction column's word names: -1 money out, +1 money in, 0 none.
int directionOf(const std::string& word) {
  static const std::set<std::string> out = {"af",   "debit",      "debet",       "d", "dr",  "s",
                                            "soll", "withdrawal", "withdrawals", "w", "out", "dbt"};
  static const std::set<std::string> in = {"bij",   "credit",  "c",        "cr", "h",
                                           "haben", "deposit", "deposits", "in", "crdt"};
  const std::string w = lowerTrim(word);
  return out.count(w) ? -1 : in.count(w) ? 1 : 0;
}

// A row that states the ending balance ("Ending balance as of 12/31/2026", its amount in a cell
// of its own), above the header or as a last row without an amount of its own.
bool endingBalanceRow(const std::string& text) {
  const std::string t = lowerTrim(text);
  for (const char* words : {"endingbalance", "closingbalance", "endsaldo", "schlusssaldo",
                            "neuersaldo", "eindsaldo", "balanceatend"})
    if (t.find(words) != std::string::npos) return true;
  return false;
}

// A row whose text is the balance itself ("Opening balance", "Closing balance as of ...",
// "Anfangssaldo"), though its amount stands in the amount column: no transaction of the bank.
bool statesBalance(const std::string& text) {
  const std::string t = lowerTrim(text);
  for (const char* words :
       {"beginningbalance", "openingbalance", "startingbalance", "previousbalance",
        "balanceforward", "balancebroughtforward", "anfangssaldo", "altersaldo", "startsaldo",
        "beginsaldo", "endingbalance", "closingbalance", "endsaldo", "schlusssaldo", "neuersaldo",
        "eindsaldo", "balanceatend"})
    if (t.starts_with(words)) return true;
  return false;
}

struct BalanceRow {
  std::size_t line;
  std::int64_t cents;
  std::string asOf;  // the date its text names ("as of 12/31/2026"), or its date cell
};

class CsvReader {
 public:
  CsvReader(const std::string& file, const ReadOptions& options) : file_(file), options_(options) {}

  Statement read(std::string_view text, std::vector<std::string> warnings) {
    st_.warnings = std::move(warnings);
    st_.account = visibleText(options_.account);
    rows_ = csvRows(file_, text);
    if (rows_.empty()) badInput(file_, {file_ + ": empty, not a statement"});
    findHeader();
    std::vector<const CsvRow*> dated = transactionRows();
    if (dated.size() > kStatementMaxItems)
      badInput(file_, {file_ + ": more than " + std::to_string(kStatementMaxItems) +
                       " rows, more than a statement holds"});
    std::vector<DatedText> dates;
    dates.reserve(dated.size());
    for (const CsvRow* row : dated) dates.push_back({row->line, get(*row, kDate)});
    std::optional<Order> remembered;
    if (auto r = recall("date-order"))
      for (int o = 0; o < kOrders; ++o)
        if (*r == kOrderNames[o]) remembered = Order(o);
    auto order = fileOrder(dates, orderOption(options_.dateOrder), remembered, file_, problems_);
    if (order && problems_.empty() &&
        (!options_.dateOrder.empty() || !remembered || *remembered != *order))
      remember("date-order", kOrderNames[*order]);
    kindGivesDirection(dated);
    Fingerprints fingerprint(options_.account);
    bool numbers = col_[kCheck] >= 0;
    // Every row that cannot be read is named, the dates' with the amounts'.
    for (std::size_t i = 0; i < dated.size(); ++i) {
      const CsvRow* row = dated[i];
      auto it = item(*row, order, dates[i].text);
      if (!it || !problems_.empty()) continue;
      numbers |= it->check.has_value();
      it->id = fingerprint(*it);
      const bool pending = col_[kStatus] >= 0 && pendingStatus(get(*row, kStatus));
      (pending ? st_.pending : st_.items).push_back(std::move(*it));
    }
    if (!problems_.empty()) badInput(file_, byLine(std::move(problems_)));
    st_.checkNumbers = numbers;
    takeBalance(order);
    return std::move(st_);
  }

 private:
  std::optional<std::string> recall(std::string_view topic) {
    return options_.memory ? options_.memory->recall(topic, key_) : std::nullopt;
  }
  void remember(std::string_view topic, const std::string& value) {
    if (options_.memory) options_.memory->remember(topic, key_, value);
  }

  std::string get(const CsvRow& row, Role r) const {
    return col_[r] >= 0 && std::size_t(col_[r]) < row.fields.size() ? trim(row.fields[col_[r]])
                                                                    : std::string();
  }

  // Whether the row's cell of role `r` holds anything but blanks (read without a copy).
  bool filled(const CsvRow& row, Role r) const {
    return col_[r] >= 0 && std::size_t(col_[r]) < row.fields.size() &&
           !trimmedView(row.fields[std::size_t(col_[r])]).empty();
  }

  std::string where(const CsvRow& row) const {
    return file_ + ": line " + std::to_string(row.line) + ": ";
  }

  static bool blank(const CsvRow& row) {
    for (const std::string& f : row.fields)
      if (!trim(f).empty()) return false;
    return true;
  }

  // The problems in the order of their lines ("FILE: line N: ...").
  std::vector<std::string> byLine(std::vector<std::string> problems) const {
    auto lineOf = [&](const std::string& p) {
      const std::size_t at = file_.size() + 7;  // after "FILE: line "
      return p.compare(file_.size(), 7, ": line ") == 0 ? std::strtoull(p.c_str() + at, nullptr, 10)
                                                        : 0ull;
    };
    std::stable_sort(problems.begin(), problems.end(),
                     [&](const auto& a, const auto& b) { return lineOf(a) < lineOf(b); });
    return problems;
  }

  // The header row: the first of the first rows that names the columns (banks put the
  // account's details and a summary above it). Rows above it are passed over, with a warning.
  void findHeader() {
    const std::size_t scan = std::min<std::size_t>(rows_.size(), 40);
    std::optional<std::vector<int>> found;
    std::string roles;
    for (; head_ < scan && !found; ++head_) {
      key_ = headerKey(rows_[head_]);
      roles = options_.columns;
      if (roles.empty()) roles = recall("columns").value_or("");
      found = columnsOf(file_, rows_[head_], roles, true);
    }
    if (!found) {
      // What is missing is said of the row that looks most a header, on its own line.
      std::size_t best = 0;
      for (std::size_t i = 1; i < scan; ++i)
        if (knownNamesIn(rows_[i]) > knownNamesIn(rows_[best])) best = i;
      key_ = headerKey(rows_[best]);
      found = columnsOf(file_, rows_[best], options_.columns, false);
      head_ = best + 1;
    }
    col_ = *found;
    if (!options_.columns.empty()) remember("columns", options_.columns);
    for (std::size_t i = 0; i + 1 < head_; ++i) {
      if (blank(rows_[i])) continue;
      st_.warnings.push_back(where(rows_[i]) +
                             "passed over, above the header: " + rowText(rows_[i]));
      balanceRow(rows_[i], -1);
    }
  }

  // The rows that are transactions: the others (a balance or total row without an amount or
  // without a date) are passed over with a warning.
  std::vector<const CsvRow*> transactionRows() {
    std::vector<const CsvRow*> out;
    for (std::size_t i = head_; i < rows_.size(); ++i) {
      const CsvRow& row = rows_[i];
      if (blank(row)) continue;
      std::string date = get(row, kDate);
      bool noAmount = !filled(row, kAmount) && !filled(row, kDebit) && !filled(row, kCredit);
      const bool balance = statesBalance(get(row, col_[kDescription] >= 0 ? kDescription : kKind));
      if (noAmount || balance || date.find_first_of("0123456789") == std::string::npos) {
        st_.warnings.push_back(where(row) + "passed over, " +
                               (balance    ? "a balance"
                                : noAmount ? "no amount"
                                           : "no date") +
                               ": " + rowText(row));
        balanceRow(row, col_[kDate]);
        continue;
      }
      out.push_back(&row);
    }
    return out;
  }

  // Unsigned amounts whose side the kind column gives ("Type": Debit, Credit): when no amount
  // of the file carries a sign and every kind is a side, the kind is the direction.
  void kindGivesDirection(const std::vector<const CsvRow*>& rows) {
    if (col_[kDirection] >= 0 || col_[kKind] < 0 || col_[kAmount] < 0 || rows.empty()) return;
    for (const CsvRow* row : rows) {
      if (directionOf(get(*row, kKind)) == 0) return;
      auto a = readAmount(get(*row, kAmount));
      if (!a || a->cents < 0) return;
    }
    col_[kDirection] = col_[kKind];
    const CsvRow& header = rows_[head_ - 1];
    st_.warnings.push_back(where(header) + "the amounts carry no sign: the column \"" +
                           visibleText(trim(header.fields[std::size_t(col_[kKind])])) +
                           "\" gives their side");
  }

  // Keeps a row that states the ending balance: its one amount, and the date it is as of.
  void balanceRow(const CsvRow& row, int dateColumn) {
    std::string text, asOf, amount;
    std::size_t amounts = 0;
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
      const std::string f = trim(row.fields[c]);
      if (f.empty()) continue;
      if (int(c) == dateColumn) {
        if (asOf.empty()) asOf = f;
      } else if (f.find_first_of("0123456789") != std::string::npos && readAmount(f)) {
        ++amounts, amount = f;
      } else {
        text += f + " ";
        const std::size_t of = lower(f).find("as of ");
        if (of != std::string::npos) asOf = trim(f.substr(of + 6));
      }
    }
    if (!endingBalanceRow(text)) return;
    if (amounts != 1) {
      st_.warnings.push_back(where(row) + "an ending balance without one amount; not taken");
      return;
    }
    balances_.push_back({row.line, readAmount(amount)->cents, asOf});
  }

  // The ending balance the file states, when all its statements of it agree.
  void takeBalance(std::optional<Order> order) {
    if (balances_.empty()) return;
    for (const BalanceRow& b : balances_)
      if (b.cents != balances_[0].cents) {
        st_.warnings.push_back(file_ + ": line " + std::to_string(b.line) +
                               ": an ending balance of " + cli::money(b.cents) + ", line " +
                               std::to_string(balances_[0].line) + " states " +
                               cli::money(balances_[0].cents) + "; neither taken");
        return;
      }
    const BalanceRow& b = balances_.back();
    st_.endingBalance = b.cents;
    st_.balanceSource = "stated on line " + std::to_string(b.line) + " of the file";
    auto days = datesOf(b.asOf);
    st_.balanceDay = order && days[*order] ? days[*order] : parseStatementDate(b.asOf);
  }

  std::optional<std::int64_t> amount(const CsvRow& row, const std::string& text) {
    bool subCent = false;
    auto a = readAmount(text, &subCent);
    if (!a) {
      problems_.push_back(where(row) +
                          (subCent ? "the amount \"" + text + "\" holds a fraction of a cent"
                                   : "no amount that parses (\"" + text + "\")"));
      return std::nullopt;
    }
    if (a->mark && mark_ && a->mark != mark_) {
      problems_.push_back(where(row) + "the amount \"" + text + "\" has '" + a->mark +
                          "' as its decimal mark, line " + std::to_string(markLine_) + " '" +
                          mark_ + "'");
      return std::nullopt;
    }
    if (a->mark && !mark_) mark_ = a->mark, markLine_ = row.line;
    return a->cents;
  }

  // An unsigned amount whose side a direction column gives ("Af"/"Bij", "D"/"C" ...).
  std::optional<std::int64_t> directed(const CsvRow& row, std::int64_t cents) {
    const std::string word = get(row, kDirection);
    const int side = directionOf(word);
    if (side == 0) {
      problems_.push_back(where(row) + "the direction \"" + word +
                          "\" is neither money out (Af, Debit, D, DR, S, Soll, Withdrawal) nor "
                          "money in (Bij, Credit, C, CR, H, Haben, Deposit)");
      return std::nullopt;
    }
    if (cents < 0 && side > 0) {
      problems_.push_back(where(row) + "the amount " + cli::money(cents) +
                          " is negative, its "
                          "direction \"" +
                          word + "\" money in");
      return std::nullopt;
    }
    return side * std::llabs(cents);
  }

  std::optional<StatementItem> item(const CsvRow& row, std::optional<Order> order,
                                    std::string_view date) {
    StatementItem it;
    it.where = row.line;
    if (order) it.day = datesOf(date)[*order].value_or(0);
    std::string a = get(row, kAmount), debit = get(row, kDebit), credit = get(row, kCredit);
    if (!a.empty()) {
      auto cents = amount(row, a);
      if (cents && col_[kDirection] >= 0) cents = directed(row, *cents);
      if (!cents) return std::nullopt;
      it.cents = *cents;
    } else {
      auto d = debit.empty() ? std::optional<std::int64_t>(0) : amount(row, debit);
      auto c = credit.empty() ? std::optional<std::int64_t>(0) : amount(row, credit);
      if (!d || !c) return std::nullopt;
      it.cents = std::llabs(*c) - std::llabs(*d);
    }
    it.description = get(row, col_[kDescription] >= 0 ? kDescription : kKind);
    it.check = checkNumber(get(row, kCheck));
    if (!it.check) it.check = checkInText(it.description);
    return it;
  }

  const std::string& file_;
  const ReadOptions& options_;
  Statement st_;
  std::vector<CsvRow> rows_;
  std::size_t head_ = 0;  // the row after the header
  std::vector<int> col_;
  std::string key_;  // the header's text
  std::vector<std::string> problems_;
  std::vector<BalanceRow> balances_;
  char mark_ = 0;  // the file's decimal mark, once an amount shows it
  std::size_t markLine_ = 0;
};

}  // namespace

Statement readCsv(std::string_view text, const std::string& file, const ReadOptions& options,
                  std::vector<std::string> warnings) {
  return CsvReader(file, options).read(text, std::move(warnings));
}

}  // namespace zx::bank
