// `zorbix export REGISTER [--format csv|qif|ledger] [--account NAME]`: the register for other
// tools, record by record, amounts signed from the account's view.
#include <string>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "register/register.h"

namespace zx::cmd {

namespace {

using cli::Record;

void appendInt(std::string& out, std::int64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  std::uint64_t u = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
  do *--p = char('0' + u % 10), u /= 10;
  while (u);
  if (v < 0) *--p = '-';
  out.append(p, std::size_t(buf + sizeof buf - p));
}

// Checks and charges take money out; deposits bring it in.
std::int64_t signedCents(const Record& r) {
  return r.isCheckOrCharge() ? -*r.cents : *r.cents;
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, quotes doubled.
void appendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void csvHeader(std::string& out) {
  out += "record,check,date,payee,memo,amount,cleared\r\n";
}

void csvRow(std::string& out, const Record& r, cli::Day day, std::string& scratch) {
  appendInt(out, r.recno);
  out += ',';
  if (r.isCheckOrCharge()) appendInt(out, *r.no);
  out += ',';
  out += cli::isoDate(day);
  out += ',';
  scratch.clear();
  cli::appendUtf8(scratch, r.cto);
  appendCsvField(out, scratch);
  out += ',';
  scratch.clear();
  cli::appendUtf8(scratch, r.memo);
  appendCsvField(out, scratch);
  out += ',';
  cli::appendMoney(out, signedCents(r));
  out += r.can ? ",yes\r\n" : ",no\r\n";
}

// QIF lines end at the line break, so none may be inside a field.
void appendQifText(std::string& out, std::string_view cp437) {
  std::size_t from = out.size();
  cli::appendUtf8(out, cp437);
  for (std::size_t i = from; i < out.size(); ++i)
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

void qifRecord(std::string& out, const Record& r, cli::Day day) {
  out += 'D';
  out += cli::usDate(day);
  out += "\nT";
  cli::appendMoney(out, signedCents(r));
  out += '\n';
  if (r.isCheckOrCharge()) {
    out += 'N';
    appendInt(out, *r.no);
    out += '\n';
  }
  out += 'P';
  appendQifText(out, r.cto);
  out += "\nM";
  appendQifText(out, r.memo);
  out += '\n';
  if (r.can) out += "C*\n";
  out += "^\n";
}

// The account of a memo key; a memo of the user's own goes to expenses:other.
std::string_view accountOf(const Record& r) {
  if (r.isDeposit()) return "income";
  std::string memo = upper(trimRight(r.memo));
  while (!memo.empty() && memo.front() == ' ') memo.erase(0, 1);
  if (memo.size() == 1) {
    switch (memo[0]) {
      case 'A':
        return "expenses:mortgage";
      case 'B':
        return "expenses:bank charges";
      case 'C':
        return "expenses:car";
      case 'D':
        return "expenses:dues and publications";
      case 'F':
        return "expenses:food";
      case 'I':
        return "expenses:insurance";
      case 'L':
        return "expenses:legal";
      case 'P':
        return "liabilities:credit card";
      case 'U':
        return "expenses:utilities";
      case 'M':
        return "expenses:motorcycle";
      case 'T':
        return "expenses:telephone";
      case 'X':
        return "expenses:taxes";
      case 'H':
        return "expenses:household";
      case 'Z':
        return "expenses:medical";
      case '$':
        return "assets:cash";
    }
  }
  return "expenses:other";
}

// A journal description: a leading status or code mark would be read as one, and ';' starts
// a comment.
std::string journalText(std::string_view cp437, std::string_view instead) {
  std::string s = cli::utf8(cp437);
  for (char& c : s)
    if (c == ';' || c == '\t' || c == '\n' || c == '\r') c = ',';
  std::size_t lead = s.find_first_not_of("*!( ");
  s.erase(0, lead == std::string::npos ? s.size() : lead);
  while (!s.empty() && (s.back() == '*' || s.back() == ' ')) s.pop_back();
  return s.empty() ? std::string(instead) : s;
}

void ledgerRecord(std::string& out, const Record& r, cli::Day day, std::string_view bank) {
  out += cli::isoDate(day);
  if (r.can) out += " *";
  if (r.isCheckOrCharge()) {
    out += " (";
    appendInt(out, *r.no);
    out += ')';
  }
  out += ' ';
  bool marker = r.isDeposit() && r.cto.starts_with(reg::kDepositMarker);
  out += marker ? std::string("DEPOSIT") : journalText(r.cto, "no payee");
  out += '\n';
  std::string memo = cli::utf8(r.memo);
  if (!memo.empty()) {
    for (char& c : memo)
      if (c == '\n' || c == '\r') c = ' ';
    out += "    ; ";
    out += memo;
    out += '\n';
  }
  std::int64_t amount = signedCents(r);
  out += "    ";
  out += accountOf(r);
  out += "  $";
  cli::appendMoney(out, -amount);
  out += "\n    ";
  out += bank;
  out += "  $";
  cli::appendMoney(out, amount);
  out += "\n\n";
}

// An account name the journal readers take: no ';', tabs, line breaks or double blanks.
void checkAccount(const std::string& a) {
  if (a.empty() || a.find_first_of(";\t\r\n") != std::string::npos ||
      a.find("  ") != std::string::npos || a.front() == ' ' || a.back() == ' ')
    throw cli::UsageError("--account needs an account name without ';', tabs or double blanks");
}

}  // namespace

int exportRegister(const Arguments& argv) {
  cli::Args args(argv, {}, {"format", "account"});
  if (args.positional().size() != 1) throw cli::UsageError("export takes one REGISTER");
  std::string format = args.value("format").value_or("csv");
  if (format != "csv" && format != "qif" && format != "ledger")
    throw cli::UsageError("--format is csv, qif or ledger");
  std::string account = args.value("account").value_or("assets:checking");
  checkAccount(account);
  if (args.has("account") && format != "ledger")
    throw cli::UsageError("--account is for --format ledger");

  cli::Register reg(args.positional()[0], false);
  cli::Out out;
  std::string& buf = out.buffer();
  if (format == "csv") csvHeader(buf);
  if (format == "qif") buf += "!Type:Bank\n";
  int bad = 0;
  std::string scratch;
  reg.forEach([&](const Record& r) {
    std::optional<cli::Day> day = cli::registerDate(r.date);
    std::string why;
    if (!r.no)
      why = "NO is not a number";
    else if (!r.cents)
      why = "AMT is not a number";
    else if (!day)
      why = "the date \"" + cli::utf8(r.date) + "\" does not parse";
    if (!why.empty()) {
      ++bad;
      cli::message(reg.name() + ": record " + std::to_string(r.recno) + " left out: " + why);
      return;
    }
    if (format == "csv")
      csvRow(buf, r, *day, scratch);
    else if (format == "qif")
      qifRecord(buf, r, *day);
    else
      ledgerRecord(buf, r, *day, account);
    out.maybeFlush();
  });
  out.flush();
  if (bad) {
    cli::message(reg.name() + ": " + std::to_string(bad) + " record(s) left out");
    return cli::kProblems;
  }
  return cli::kOk;
}

}  // namespace zx::cmd
