#include "app/commands/statement_file.h"

#include <csv.h>
#include <libofx/libofx.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

// libofx's switches for its own messages on standard error.
extern int ofx_PARSER_msg, ofx_DEBUG_msg, ofx_WARNING_msg, ofx_ERROR_msg, ofx_INFO_msg,
    ofx_STATUS_msg;

namespace zx::cmd {

namespace {

namespace fs = std::filesystem;

std::string lowerTrim(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::optional<std::int64_t> digitsOnly(std::string_view s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A check number the register could hold: 1 to 999999.
std::optional<std::int64_t> checkNumber(std::string_view text) {
  std::string s = trim(text);
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  auto v = digitsOnly(s);
  if (!v || *v < 1 || *v > 999999) return std::nullopt;
  return v;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cli::Trouble(path.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool looksLikeOfx(const std::string& text) {
  std::string head = text.substr(0, 4096);
  for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
  return head.find("OFXHEADER") != std::string::npos || head.find("<OFX>") != std::string::npos;
}

[[noreturn]] void badInput(const fs::path& path, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) cli::message(p);
  throw cli::Failure(path.string() + ": " + std::to_string(problems.size()) +
                     " problem(s) in the statement file; nothing written");
}

// ---- OFX ----

struct OfxRead {
  Statement st;
  std::vector<std::string> problems;
  std::string file;
};

int onTransaction(const OfxTransactionData d, void* data) {
  auto& r = *static_cast<OfxRead*>(data);
  StatementItem it;
  it.where = r.st.items.size() + r.problems.size() + 1;
  std::string where = r.file + ": transaction " + std::to_string(it.where);
  if (!d.amount_valid || !std::isfinite(d.amount) || std::fabs(d.amount) > 1e13) {
    r.problems.push_back(where + ": no amount");
    return 0;
  }
  std::time_t when = d.date_posted_valid ? d.date_posted : d.date_initiated;
  if (!d.date_posted_valid && !d.date_initiated_valid) {
    r.problems.push_back(where + ": no posting date");
    return 0;
  }
  std::tm tm{};
  localtime_r(&when, &tm);
  it.day = cli::dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  it.cents = std::llround(d.amount * 100);
  if (d.check_number_valid) it.check = checkNumber(d.check_number);
  if (d.name_valid)
    it.description = d.name;
  else if (d.payee_id_valid)
    it.description = d.payee_id;
  if (d.memo_valid && it.description.empty()) it.description = d.memo;
  r.st.items.push_back(std::move(it));
  return 0;
}

int onStatement(const OfxStatementData d, void* data) {
  auto& r = *static_cast<OfxRead*>(data);
  if (d.ledger_balance_valid && std::isfinite(d.ledger_balance))
    r.st.endingBalance = std::llround(d.ledger_balance * 100);
  return 0;
}

Statement readOfx(const fs::path& path) {
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_WARNING_msg = ofx_ERROR_msg = ofx_INFO_msg = ofx_STATUS_msg =
      0;
  OfxRead r;
  r.file = path.string();
  r.st.whereWord = "transaction";
  LibofxContextPtr ctx = libofx_get_new_context();
  ofx_set_transaction_cb(ctx, onTransaction, &r);
  ofx_set_statement_cb(ctx, onStatement, &r);
  int rc = libofx_proc_file(ctx, path.c_str(), AUTODETECT);
  libofx_free_context(ctx);
  if (rc != 0)
    r.problems.push_back(r.file + ": not an OFX statement libofx can read");
  else if (r.st.items.empty() && r.problems.empty() && !r.st.endingBalance)
    r.problems.push_back(r.file + ": no statement in the OFX file");
  if (!r.problems.empty()) badInput(path, r.problems);
  return r.st;
}

// ---- CSV ----

enum Role { kDate, kAmount, kDebit, kCredit, kCheck, kDescription, kRoles };
const char* const kRoleNames[kRoles] = {"date",   "amount", "debit",
                                        "credit", "check",  "description"};

// Header names taken for each role, compared in lower case without blanks or punctuation.
const std::vector<std::string>& knownNames(Role r) {
  static const std::vector<std::string> names[kRoles] = {
      {"date", "posted", "postingdate", "posteddate", "transactiondate", "bookingdate", "valuedate",
       "datum", "buchungstag"},
      {"amount", "amt", "transactionamount", "value", "betrag", "montant"},
      {"debit", "debits", "withdrawal", "withdrawals", "paidout", "moneyout", "debitamount", "out"},
      {"credit", "credits", "deposit", "deposits", "paidin", "moneyin", "creditamount", "in"},
      {"check", "checknumber", "checkno", "checknum", "cheque", "chequenumber", "chequeno", "chk",
       "num", "number", "no"},
      {"description", "payee", "name", "details", "narrative", "memo", "transaction", "merchant",
       "text"},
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
};

void onField(void* s, std::size_t len, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  st.current.emplace_back(static_cast<const char*>(s), len);
}
void onRow(int, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  st.rows.push_back({st.rowLine, std::move(st.current)});
  st.current.clear();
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

std::vector<CsvRow> csvRows(const fs::path& path, const std::string& text) {
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  struct csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) throw cli::Failure("out of memory");
  std::size_t tenth = 0;
  for (int i = 0; i < 10 && tenth != std::string_view::npos; ++i)
    tenth = body.find('\n', tenth + 1);
  csv_set_delim(&p, delimiterOf(body.substr(0, tenth)));
  CsvState st;
  std::string problem;
  // Fed a line at a time, so each row knows the line it starts on.
  for (std::size_t at = 0; at < body.size() && problem.empty();) {
    std::size_t nl = body.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
    ++st.line;
    if (!st.rowOpen) st.rowLine = st.line, st.rowOpen = true;
    std::string_view piece = body.substr(at, end - at);
    if (csv_parse(&p, piece.data(), piece.size(), onField, onRow, &st) != piece.size())
      problem =
          path.string() + ": line " + std::to_string(st.line) + ": " + csv_strerror(csv_error(&p));
    at = end;
  }
  if (problem.empty() && csv_fini(&p, onField, onRow, &st) != 0)
    problem = path.string() + ": line " + std::to_string(st.rowLine) + ": " +
              csv_strerror(csv_error(&p)) + " (a quote is not closed)";
  csv_free(&p);
  if (!problem.empty()) badInput(path, {problem});
  return st.rows;
}

// The column of each role: named by --columns, else found by its header name.
// `probe`: nullopt instead of the message when the row is no header.
std::optional<std::vector<int>> columnsOf(const fs::path& path, const CsvRow& header,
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
          "--columns takes ROLE=NAME pairs, roles date, amount, debit, "
          "credit, check, description");
    wanted[Role(role)] = lowerTrim(part.substr(eq + 1));
    asGiven[Role(role)] = trim(part.substr(eq + 1));
  }
  for (int r = 0; r < kRoles; ++r) {
    for (std::size_t i = 0; i < header.fields.size() && col[r] < 0; ++i) {
      std::string name = lowerTrim(header.fields[i]);
      bool match = false;
      if (wanted.count(Role(r))) {
        match = name == wanted[Role(r)];
      } else {
        for (const std::string& n : knownNames(Role(r))) match |= name == n;
      }
      bool taken = false;
      for (int q = 0; q < r; ++q) taken |= col[q] == int(i);
      if (match && !taken) col[r] = int(i);
    }
    if (wanted.count(Role(r)) && col[r] < 0 && probe) return std::nullopt;
    if (wanted.count(Role(r)) && col[r] < 0)
      badInput(path, {path.string() + ": line " + std::to_string(header.line) + ": no column \"" +
                      asGiven[Role(r)] + "\" in the header"});
  }
  if (probe && (col[kDate] < 0 || (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)))
    return std::nullopt;
  std::string where = path.string() + ": line " + std::to_string(header.line) + ": ";
  if (col[kDate] < 0)
    badInput(path, {where + "no date column in the header (name it with --columns date=NAME)"});
  if (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)
    badInput(path, {where + "no amount column, nor debit and credit columns, in the header "
                            "(name them with --columns amount=NAME)"});
  return col;
}

Statement readCsv(const fs::path& path, const std::string& text, const std::string& roles) {
  std::vector<CsvRow> rows = csvRows(path, text);
  if (rows.empty()) badInput(path, {path.string() + ": empty, not a statement"});
  // The header row: the first of the first ten rows that names the columns (some banks put the
  // account's details above it).
  std::size_t head = 0;
  std::optional<std::vector<int>> found;
  for (; head < rows.size() && head < 10 && !found; ++head)
    found = columnsOf(path, rows[head], roles, true);
  if (!found) columnsOf(path, rows[0], roles, false);  // says what is missing
  const std::vector<int> col = *found;
  Statement st;
  std::vector<std::string> problems;
  for (std::size_t i = head; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    auto get = [&](Role r) -> std::string {
      return col[r] >= 0 && std::size_t(col[r]) < row.fields.size() ? trim(row.fields[col[r]])
                                                                    : std::string();
    };
    bool empty = true;
    for (const std::string& f : row.fields) empty &= trim(f).empty();
    if (empty) continue;
    const std::string where = path.string() + ": line " + std::to_string(row.line) + ": ";
    auto problem = [&](std::initializer_list<std::string_view> parts) {
      std::string text = where;
      for (std::string_view part : parts) text += part;
      problems.push_back(std::move(text));
    };
    StatementItem it;
    it.where = row.line;
    std::string date = get(kDate);
    auto day = parseStatementDate(date);
    if (!day) {
      problem({"the date \"", date, "\" does not parse"});
      continue;
    }
    it.day = *day;
    std::optional<std::int64_t> cents;
    std::string amount = get(kAmount), debit = get(kDebit), credit = get(kCredit);
    if (!amount.empty()) {
      cents = parseAmount(amount);
    } else if (!debit.empty() || !credit.empty()) {
      auto d = debit.empty() ? std::optional<std::int64_t>(0) : parseAmount(debit);
      auto c = credit.empty() ? std::optional<std::int64_t>(0) : parseAmount(credit);
      if (d && c) cents = std::llabs(*c) - std::llabs(*d);
    }
    if (!cents) {
      problem({"no amount that parses (\"", amount, debit, credit, "\")"});
      continue;
    }
    it.cents = *cents;
    it.check = checkNumber(get(kCheck));
    it.description = get(kDescription);
    st.items.push_back(std::move(it));
  }
  if (!problems.empty()) badInput(path, problems);
  return st;
}

// "1,234,567": a first group of one to three digits that does not start with 0, then groups
// of three.
bool thousands(const std::string& s) {
  std::vector<std::size_t> groups{0};
  for (char c : s) {
    if (c == '.' || c == ',')
      groups.push_back(0);
    else
      ++groups.back();
  }
  if (groups[0] < 1 || groups[0] > 3 || s[0] == '0') return false;
  for (std::size_t i = 1; i < groups.size(); ++i)
    if (groups[i] != 3) return false;
  return true;
}

// Passed over in an amount: signs, blanks, currency signs and codes (such as USD), thousands
// marks.
bool passedOver(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '+' || c == ' ' || c == '$' || c == '\'' || u >= 0x80 || std::isalpha(u);
}

}  // namespace

std::optional<std::int64_t> parseAmount(std::string_view text) {
  std::string s;
  bool negative = false;
  std::string t = trim(text);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
    negative = true, t = t.substr(1, t.size() - 2);
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == ',')
      s += c;
    else if (c == '-')
      negative = !negative;
    else if (!passedOver(c))
      return std::nullopt;
  }
  if (s.empty() || s.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  // The last separator is the decimal mark when one or two digits follow it; three digits
  // after it make it a thousands mark.
  std::size_t sep = s.find_last_of(".,");
  std::string whole = s, fraction;
  if (sep != std::string::npos) {
    std::size_t after = s.size() - sep - 1;
    if (after == 1 || after == 2)
      whole = s.substr(0, sep), fraction = s.substr(sep + 1);
    else if (after != 3 || !thousands(s))
      return std::nullopt;
  }
  std::string digits;
  for (char c : whole)
    if (c >= '0' && c <= '9') digits += c;
  while (fraction.size() < 2) fraction += '0';
  if (digits.size() > 13) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits + fraction) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

std::optional<cli::Day> parseStatementDate(std::string_view text) {
  std::string t = trim(text);
  std::size_t cut = t.find_first_of(" T");
  if (cut != std::string::npos && cut >= 6) t.resize(cut);  // a time after the date
  std::vector<std::string> parts;
  char sep = 0;
  std::string cur;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      cur += c;
    } else if (c == '/' || c == '-' || c == '.') {
      if (sep && c != sep) return std::nullopt;
      sep = c;
      parts.push_back(cur);
      cur.clear();
    } else {
      return std::nullopt;
    }
  }
  parts.push_back(cur);
  int y = 0, m = 0, d = 0;
  auto num = [](const std::string& s) { return s.empty() || s.size() > 4 ? -1 : std::stoi(s); };
  if (parts.size() == 1 && t.size() == 8) {
    y = num(t.substr(0, 4)), m = num(t.substr(4, 2)), d = num(t.substr(6, 2));
  } else if (parts.size() == 3) {
    int a = num(parts[0]), b = num(parts[1]), c = num(parts[2]);
    if (a < 0 || b < 0 || c < 0) return std::nullopt;
    if (parts[0].size() == 4) {
      y = a, m = b, d = c;
    } else {
      if (parts[2].size() == 2)
        c = cli::century(c);
      else if (parts[2].size() != 4)
        return std::nullopt;
      y = c;
      bool dayFirst = sep == '.' || a > 12;
      m = dayFirst ? b : a;
      d = dayFirst ? a : b;
    }
  } else {
    return std::nullopt;
  }
  if (!cli::validDate(y, m, d)) return std::nullopt;
  return cli::dayNumber(y, m, d);
}

Statement readStatement(const fs::path& path, const ReadOptions& options) {
  std::string text = fileText(path);
  if (looksLikeOfx(text)) {
    if (!options.columns.empty()) throw cli::UsageError("--columns is for CSV statements");
    return readOfx(path);
  }
  return readCsv(path, text, options.columns);
}

}  // namespace zx::cmd
