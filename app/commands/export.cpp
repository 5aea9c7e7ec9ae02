// `zorbix export REGISTER [--format csv|qif|ledger] [--account NAME] [--raw-text]`: the register
// for other tools, record by record, amounts signed from the account's view.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/cli.h"
#include "app/cli_csv.h"
#include "app/cli_field_scan.h"
#include "app/cli_memo.h"
#include "app/commands/commands.h"
#include "register/conventions.h"
#include "register/register.h"
#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx::cmd {

namespace {

using cli::Record;

// The writers put each record's text through a pointer into room the output gives them.
char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

using cli::putInt;
using cli::putMoney;

std::size_t fieldLength(const cli::Register& reg, std::string_view name) {
  return std::size_t(reg.field(name).length);
}

// A register date's year and its ISO and QIF forms ("11/05/24": mm, dd, yy), made when the
// date changes: the records of a register mostly come in date order, several a day.
class Dates {
 public:
  // The year of the record's date; 0 when it does not parse (as cli::registerYear).
  int year(std::string_view d) {
    std::uint64_t w = 0;
    if (d.size() == 8) std::memcpy(&w, d.data(), 8);
    if (d.size() != 8 || w != word_) {
      word_ = w;
      year_ = cli::registerYear(d);
      if (year_) forms(d);
    }
    return year_;
  }
  // The forms of the date year() was last given, which parsed.
  char* iso(char* p) const {
    std::memcpy(p, iso_, sizeof iso_);
    return p + 10;
  }
  char* us(char* p) const {
    std::memcpy(p, us_, sizeof us_);
    return p + 10;
  }

 private:
  void forms(std::string_view d) {
    const int c = year_ / 100;
    const char cc[] = {char('0' + c / 10), char('0' + c % 10)};
    const char iso[] = {cc[0], cc[1], d[6], d[7], '-', d[0], d[1], '-', d[3], d[4]};
    const char us[] = {d[0], d[1], '/', d[3], d[4], '/', cc[0], cc[1], d[6], d[7]};
    std::memcpy(iso_, iso, sizeof iso);
    std::memcpy(us_, us, sizeof us);
  }
  std::uint64_t word_ = 0;
  int year_ = 0;
  char iso_[16] = {}, us_[16] = {};
};

// Stored text that is already the written form is copied in one word (it lies in a record
// with room after it, and the output has room past every record).
char* putStored(char* p, std::string_view text) {
  std::memcpy(p, text.data(), 16);
  return p + text.size();
}

// Text written in every record, copied in one fixed-size copy where it is short.
class SameText {
 public:
  explicit SameText(std::string text) : size_(text.size()), bytes_(std::move(text)) {
    bytes_.resize(std::max(size_, kCopy), ' ');
  }
  char* put(char* p) const {
    if (size_ <= kCopy)
      std::memcpy(p, bytes_.data(), kCopy);
    else
      std::memcpy(p, bytes_.data(), size_);
    return p + size_;
  }

 private:
  static constexpr std::size_t kCopy = 32;
  std::size_t size_;
  std::string bytes_;
};

// The record number, counted up from the one before: a pass visits every record in turn. Its
// digits are kept in two words and changed by word arithmetic: a step that changed single bytes
// and then read the 16 of them back would wait on the processor's store buffer every record.
class RecordNumber {
 public:
  char* put(char* p, std::uint32_t recno) {
    if (recno != last_ + 1 || last_ == 0 || !countUp()) restart(recno);
    last_ = recno;
    std::memcpy(p, &words_[0], 8);
    std::memcpy(p + 8, &words_[1], 8);
    return p + len_;
  }

 private:
  // The last digit counts up, each '9' before it turns to '0' and carries; false when all the
  // digits are nines (one digit more).
  bool countUp() {
    for (std::size_t i = len_; i-- > 0;) {
      std::uint64_t& w = words_[i / 8];
      const unsigned shift = 8 * unsigned(i % 8);
      if ((w >> shift & 0xFF) != '9') {
        w += std::uint64_t(1) << shift;
        return true;
      }
      w -= std::uint64_t(9) << shift;
    }
    return false;
  }
  void restart(std::uint32_t recno) {
    char digits[16] = {};
    len_ = std::size_t(putInt(digits, recno) - digits);
    std::memcpy(words_, digits, sizeof digits);
  }
  std::uint64_t words_[2] = {};  // digit i in byte i % 8 of word i / 8
  std::size_t len_ = 0;
  std::uint32_t last_ = 0;
};

// Text on a line of its own kind: no line break inside.
[[gnu::always_inline]] inline char* putLineText(char* p, const cli::ScannedField& field) {
  const std::string_view text = field.text();
  const bool plain = field.plain;
  if (plain) {  // no control bytes, so no line breaks
    std::memcpy(p, text.data(), cli::kWordCopy);
    return p + text.size();
  }
  char* from = p;
  p = cli::putUtf8(p, text);
  for (char* q = from; q < p; ++q)
    if (*q == '\n' || *q == '\r') *q = ' ';
  return p;
}
// The scanner of text on a line of its own kind: the bytes UTF-8 changes, no others.
using LineScanner = cli::FieldScanner<'\x7F', '\x7F'>;

// The kind of a record whose NO is a number.
reg::RecordKind kindOf(const Record& r) {
  return reg::recordKind(*r.no);
}
bool isDeposit(const Record& r) {
  return kindOf(r) == reg::RecordKind::kDeposit;
}
bool takesMoneyOut(const Record& r) {
  return reg::takesMoneyOut(kindOf(r));
}
bool hasNegativeNumber(const Record& r) {
  return kindOf(r) == reg::RecordKind::kNegativeNumber;
}

std::int64_t signedCents(const Record& r) {
  return takesMoneyOut(r) ? -*r.cents : *r.cents;
}

// NO, a number.
char* putNo(char* p, const Record& r) {
  return r.noText.empty() ? putInt(p, *r.no) : putStored(p, r.noText);
}
// AMT, `negative`: with its sign turned. The sign is written always and kept only where it
// belongs: no branch on a sign that follows the records' mix of checks and deposits.
[[gnu::always_inline]] inline char* putAmount(char* p, const Record& r, bool negative) {
  if (r.amtText.empty()) [[unlikely]]
    return putMoney(p, negative ? -*r.cents : *r.cents);
  *p = '-';
  p += negative & (*r.cents != 0);
  return putStored(p, r.amtText);
}

// A text field that must be quoted, changes in UTF-8 or would be run by a spreadsheet. Raw text
// (not `neutralise`) keeps its control bytes (a TAB stays a TAB).
[[gnu::noinline]] char* putCsvText(char* p, std::string_view text, bool neutralise) {
  char* end = neutralise ? cli::putUtf8(p, text) : putCp437AsUtf8(p, text, ControlBytes::kKept);
  if (neutralise && end > p && cli::formulaLead(*p)) {
    std::memmove(p + 1, p, std::size_t(end - p));
    *p = '\'';
    ++end;
  }
  if (!cli::needsQuotes(p, end)) return end;
  std::string quoted(p, end);
  *p++ = '"';
  for (char c : quoted) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

// Raw text is the stored text: its leading blanks kept, the field's padding dropped.
std::string_view storedText(std::string_view field) {
  const std::string_view text = cli::trimmed(field);
  const char* b = field.data();
  while (b < text.data() && *b == '\0') ++b;
  return {b, std::size_t(text.data() + text.size() - b)};
}

// A text field; `neutralise`: one a spreadsheet would run gets a leading apostrophe, which the
// spreadsheet shows the text behind and does not run. Otherwise the text is raw (the rare
// option, which takes the general path).
using CsvScanner = cli::FieldScanner<',', '"'>;  // what UTF-8 changes or is quoted
[[gnu::always_inline]] inline char* putCsvField(char* p, std::string_view cp437,
                                                const CsvScanner& scan, bool neutralise) {
  if (!neutralise) return putCsvText(p, storedText(cp437), false);
  const cli::ScannedField field = scan(cp437);
  const std::string_view text = field.text();
  const bool plain = field.plain;
  if (!plain || (!text.empty() && cli::formulaLead(text[0])))
    return putCsvText(p, text, neutralise);
  std::memcpy(p, text.data(), cli::kWordCopy);  // most text: copied as it is
  return p + text.size();
}

// The CSV's rows.
class CsvRows {
 public:
  CsvRows(const cli::Register& reg, bool neutralise)
      : cto_(fieldLength(reg, "CTO")), memo_(fieldLength(reg, "MEMO")), neutralise_(neutralise) {}
  char* operator()(char* p, const Record& r, const Dates& dates) {
    p = recno_.put(p, r.recno);
    *p++ = ',';
    if (takesMoneyOut(r)) p = putNo(p, r);
    *p++ = ',';
    p = dates.iso(p);
    *p++ = ',';
    p = putCsvField(p, r.cto, cto_, neutralise_);
    *p++ = ',';
    p = putCsvField(p, r.memo, memo_, neutralise_);
    *p++ = ',';
    p = putAmount(p, r, takesMoneyOut(r));
    // The row's end, copied whole from words of eight bytes.
    static constexpr char kYes[8] = {',', 'y', 'e', 's', '\r', '\n'},
                          kNo[8] = {',', 'n', 'o', '\r', '\n'};
    std::memcpy(p, r.can ? kYes : kNo, 8);
    return p + (r.can ? 6 : 5);
  }

 private:
  RecordNumber recno_;
  CsvScanner cto_, memo_;
  bool neutralise_;
};

// The account of a record in the journal: the memo key's, expenses:other for a memo of the
// user's own; deposits are income. And the same as a QIF category: money moved to an account
// of the user's own is a transfer. Both found by the memo key's character in a table made once.
class Accounts {
 public:
  Accounts() {
    static constexpr std::string_view kTop[] = {"expenses:", "liabilities:", "assets:"};
    for (int c = 0; c < 256; ++c) {
      const reg::MemoKey* key = cli::slotKey(std::size_t(c));
      if (!key) {
        set(c, "expenses:other", "other");
      } else {
        const std::string name(key->name);
        set(c, std::string(kTop[key->kind]) + name,
            key->kind == reg::MemoKey::kExpense ? name : "[" + name + "]");
      }
    }
    set(kOther, "expenses:other", "other");
    set(kIncome, "income", "income");
  }
  // `memo`: the record's memo as a LineScanner looks at it. The journal's account comes with
  // its posting's indent before it and the amount's "  $" after it.
  char* posting(char* p, const Record& r, const cli::ScannedField& memo) const {
    return ledger_.put(p, slot(r, memo));
  }
  char* category(char* p, const Record& r, const cli::ScannedField& memo) const {
    return qif_.put(p, slot(r, memo));
  }

 private:
  static constexpr std::size_t kOther = cli::kOwnMemo, kIncome = kOther + 1, kSlots = kOther + 2;
  // Texts of fewer than kStride bytes, each in a slot of its own, copied in one fixed-size copy
  // (the shortest that holds the longest: the copy's 16-byte moves cost more than its bytes).
  template <std::size_t kStride>
  struct Texts {
    std::string bytes = std::string(kSlots * kStride, ' ');
    std::uint8_t length[kSlots] = {};
    void set(std::size_t at, const std::string& text) {
      if (text.size() >= kStride) throw std::logic_error("a memo key's account name is too long");
      bytes.replace(at * kStride, text.size(), text);
      length[at] = std::uint8_t(text.size());
    }
    char* put(char* p, std::size_t at) const {
      // The whole slot whatever the name's length: a branch on it would follow the memos.
      std::memcpy(p, bytes.data() + at * kStride, kStride);
      return p + length[at];
    }
  };
  void set(std::size_t at, const std::string& account, const std::string& category) {
    ledger_.set(at, "    " + account + "  $");
    qif_.set(at, category);
  }
  // The memo's key as reg::memoKey reads it; the memo's one character picks its slot.
  static std::size_t slot(const Record& r, const cli::ScannedField& scanned) {
    if (r.isDeposit()) return kIncome;
    const std::string_view memo = scanned.text();
    const bool plain = scanned.plain;
    if (plain) [[likely]] {  // no zero bytes; picked without a branch on which memo it is
      const std::size_t first = std::uint8_t(*memo.data());  // the text lies in the record
      return memo.size() == 1 ? first : kOther;
    }
    return unusualSlot(r, memo);
  }
  [[gnu::noinline]] static std::size_t unusualSlot(const Record& r, std::string_view memo) {
    if (memo.size() != 1) return kOther;
    if (r.memo.find('\0') != std::string_view::npos) {  // trimmed() drops zero bytes, memoKey not
      const reg::MemoKey* key = reg::memoKey(r.memo);
      return key ? std::uint8_t(key->key) : kOther;
    }
    return std::uint8_t(memo[0]);
  }
  Texts<48> ledger_;  // the longest, "    expenses:dues and publications  $", is 37
  Texts<32> qif_;     // and "[dues and publications]" 23
};

// The QIF's records.
class QifRecords {
 public:
  explicit QifRecords(const cli::Register& reg)
      : cto_(fieldLength(reg, "CTO")), memo_(fieldLength(reg, "MEMO")) {}
  char* operator()(char* p, const Record& r, const Dates& dates) const {
    *p++ = 'D';
    p = dates.us(p);
    p = put(p, "\nT");
    p = putAmount(p, r, takesMoneyOut(r));
    *p++ = '\n';
    if (takesMoneyOut(r)) {
      *p++ = 'N';
      p = putNo(p, r);
      *p++ = '\n';
    }
    *p++ = 'P';
    p = putLineText(p, cto_(r.cto));
    p = put(p, "\nM");
    const cli::ScannedField memo = memo_(r.memo);
    p = putLineText(p, memo);
    p = put(p, "\nL");
    p = accounts_.category(p, r, memo);
    *p++ = '\n';
    // The end, cleared or not, in one copy: no branch on the records' mix of marks.
    static constexpr char kCleared[8] = {'C', '*', '\n', '^', '\n'}, kOpen[8] = {'^', '\n'};
    std::memcpy(p, r.can ? kCleared : kOpen, 8);
    return p + (r.can ? 5 : 2);
  }

 private:
  LineScanner cto_, memo_;
  Accounts accounts_;
};

// A deposit as deposit entry writes it: the marker and nothing else in CTO.
bool onlyTheMarker(const Record& r) {
  return isDeposit(r) && r.cto.starts_with(reg::kDepositMarker) &&
         r.cto.find_first_not_of(' ', reg::kDepositMarker.size()) == std::string_view::npos;
}

bool hasNonAscii(const char* b, const char* e) {
  for (; b < e; ++b)
    if (static_cast<unsigned char>(*b) >= 0x80) return true;
  return false;
}

// A journal description keeps the payee as stored but for a ';', which would start a comment.
using DescriptionScanner = cli::FieldScanner<';', ';'>;
char* putDescription(char* p, const cli::ScannedField& field) {
  const std::string_view text = field.text();
  const bool plain = field.plain;
  if (plain) {
    std::memcpy(p, text.data(), cli::kWordCopy);
    return p + text.size();
  }
  char* end = putLineText(p, cli::ScannedField{text.data(), std::uint32_t(text.size()), false});
  for (char* q = p; q < end; ++q)
    if (*q == ';') *q = ',';
  return end;
}

// Right after the date (or its status mark) a leading '*' or '!' would be read as the status
// and a '(' as the start of a code: an empty code before the description keeps it whole.
bool readAsStatusOrCode(std::string_view cto) {
  const std::size_t at = cto.find_first_not_of(std::string_view(" \0", 2));
  return at != std::string_view::npos && (cto[at] == '*' || cto[at] == '!' || cto[at] == '(');
}

// The journal's transactions, `account` the bank's.
class LedgerRecords {
 public:
  LedgerRecords(const cli::Register& reg, const std::string& account)
      : bank_("\n    " + account + "  $"),
        bankNonAscii_(hasNonAscii(account.data(), account.data() + account.size())),
        cto_(fieldLength(reg, "CTO")),
        memo_(fieldLength(reg, "MEMO")) {}
  // Whether a transaction written had a byte beyond ASCII. Only the bank's name and the texts
  // written by their general path can bring one: a plain text is printable ASCII, and all else
  // (dates, numbers, the memo keys' accounts) is ASCII. So most records are not looked at.
  bool nonAscii() const { return nonAscii_; }

  char* operator()(char* p, const Record& r, const Dates& dates) {
    nonAscii_ |= bankNonAscii_;
    p = dates.iso(p);
    static constexpr char kCleared[2] = {' ', '*'};
    std::memcpy(p, kCleared, 2);  // the mark written always, kept where it belongs: no branch
    p += 2 * std::size_t(r.can);
    const bool out = takesMoneyOut(r);
    if (out) {
      p = put(p, " (");
      p = putNo(p, r);
      *p++ = ')';
    }
    const bool marker = onlyTheMarker(r);
    if (!out && !marker && readAsStatusOrCode(r.cto)) p = put(p, " ()");
    char* text = p + 1;
    const cli::ScannedField payee = cto_(r.cto);
    char* end = marker ? put(text, "DEPOSIT") : putDescription(text, payee);
    if (!marker && !payee.plain) lookAt(text, end);
    if (end > text) *p = ' ', p = end;
    *p++ = '\n';
    const cli::ScannedField memo = memo_(r.memo);
    if (memo.length != 0 || r.memo.find('\0') != std::string_view::npos) {  // not all blanks
      p = put(p, "    ; ");
      char* const comment = p;
      p = putLineText(p, memo);
      if (!memo.plain) lookAt(comment, p);
      *p++ = '\n';
    }
    p = accounts_.posting(p, r, memo);  // "    ACCOUNT  $"
    p = putAmount(p, r, !out);
    p = bank_.put(p);  // "\n    ACCOUNT  $"
    p = putAmount(p, r, out);
    return put(p, "\n\n");
  }

 private:
  void lookAt(const char* b, const char* e) { nonAscii_ = nonAscii_ || hasNonAscii(b, e); }
  SameText bank_;
  bool bankNonAscii_, nonAscii_ = false;
  DescriptionScanner cto_;
  LineScanner memo_;
  Accounts accounts_;
};

// An account name the journal readers take: no ';', tabs, line breaks or double blanks.
void checkAccount(const std::string& a) {
  if (a.empty() || a.find_first_of(";\t\r\n") != std::string::npos ||
      a.find("  ") != std::string::npos || a.front() == ' ' || a.back() == ' ')
    throw cli::UsageError("--account needs an account name without ';', tabs or double blanks");
}

// What the export makes of the register balance that the balance inquiry and `statement` count
// (checks and deposits, NO >= 0): records with a negative check number are written as charges,
// and records left out are missing.
class Difference {
 public:
  explicit Difference(std::string name) : name_(std::move(name)) {}
  void negative(const Record& r) {
    ++negative_;
    cents_ += signedCents(r);
    cli::message(name_ + ": record " + std::to_string(r.recno) + ": the check number " +
                 std::to_string(*r.no) + " is negative: exported as a charge (" +
                 cli::money(signedCents(r)) +
                 "), which the balance inquiry and statement leave out");
  }
  void leftOut(const Record& r) {
    if (!r.no || !r.cents || hasNegativeNumber(r)) return;  // in no balance either
    ++leftOut_;
    cents_ -= signedCents(r);
  }
  void report() const {
    if (!negative_ && !leftOut_) return;
    std::string why;
    if (negative_)
      why = std::to_string(negative_) + (negative_ == 1 ? " record" : " records") +
            " with a negative check number";
    if (leftOut_)
      why += why.empty()
                 ? std::to_string(leftOut_) + (leftOut_ == 1 ? " record" : " records") + " left out"
                 : ", " + std::to_string(leftOut_) + " left out";
    cli::message(name_ +
                 ": the exported balance differs from the register balance of the balance "
                 "inquiry and statement by " +
                 cli::money(cents_) + " (" + why + ")");
  }

 private:
  std::string name_;
  std::uint64_t negative_ = 0, leftOut_ = 0;
  std::int64_t cents_ = 0;
};

// Whether the user's locale reads UTF-8 (the first of LC_ALL, LC_CTYPE and LANG that is set, as
// a program that reads the journal takes it; none set is the C locale).
bool utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    const std::string s = lower(v);
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

// Every record of the register through `write` (one of the writers above: a function of the
// output's room, the record and its date) into `out`; `most`: the room the longest record takes.
// Returns the number of records left out.
template <class Writer>
std::uint64_t writeAll(const cli::Register& reg, Writer& write, std::size_t most, cli::Out& out,
                       Difference& difference) {
  std::uint64_t bad = 0;
  Dates dates;
  // Inlined in the reader's loop: the record's members stay in registers, not in memory.
  reg.forEach([&](const Record& r) __attribute__((always_inline)) {
    const int year = dates.year(r.date);
    if (!r.no || !r.cents || !year) [[unlikely]] {
      ++bad;
      difference.leftOut(r);
      std::string why = !r.no      ? "NO is not a number"
                        : !r.cents ? "AMT is not a number"
                                   : "the date \"" + cli::utf8(r.date) + "\" does not parse";
      cli::message(reg.name() + ": record " + std::to_string(r.recno) + " left out: " + why);
      return;
    }
    if (hasNegativeNumber(r)) [[unlikely]]
      difference.negative(r);
    out.used(write(out.room(most), r, dates));
  });
  return bad;
}

}  // namespace

int exportRegister(const Arguments& argv) {
  cli::Args args(argv, {"raw-text"}, {"format", "account"});
  if (args.positional().size() != 1) throw cli::UsageError("export takes one REGISTER");
  std::string format = args.value("format").value_or("csv");
  if (format != "csv" && format != "qif" && format != "ledger")
    throw cli::UsageError("--format is csv, qif or ledger");
  std::string account = args.value("account").value_or("assets:checking");
  checkAccount(account);
  if (args.has("account") && format != "ledger")
    throw cli::UsageError("--account is for --format ledger");
  if (args.has("raw-text") && format != "csv")
    throw cli::UsageError("--raw-text is for --format csv");
  const bool neutralise = !args.has("raw-text");

  cli::Register reg(args.positional()[0], false);
  cli::Out out;
  if (format == "csv") out.add("record,check,date,payee,memo,amount,cleared\r\n");
  if (format == "qif") out.add("!Type:Bank\n");
  Difference difference(reg.name());
  // The longest record: every text byte three bytes of UTF-8 (doubled in CSV), the numbers.
  const std::size_t most =
      512 + account.size() + 6 * (fieldLength(reg, "CTO") + fieldLength(reg, "MEMO"));
  // A journal with text beyond ASCII cannot be read under a locale that is not UTF-8 (hledger
  // stops at the first such byte): the user is told which locale reads it.
  const bool watchText = format == "ledger" && !utf8Locale();
  std::uint64_t bad = 0;
  bool nonAscii = false;
  if (format == "csv") {
    CsvRows rows(reg, neutralise);
    bad = writeAll(reg, rows, most, out, difference);
  } else if (format == "qif") {
    QifRecords records(reg);
    bad = writeAll(reg, records, most, out, difference);
  } else {
    LedgerRecords records(reg, account);
    bad = writeAll(reg, records, most, out, difference);
    nonAscii = watchText && records.nonAscii();
  }
  out.flush();
  if (nonAscii)
    cli::message(reg.name() +
                 ": the journal's text is UTF-8 and not all ASCII, and the locale is not UTF-8: "
                 "read it with LC_ALL=C.UTF-8 (LC_ALL=C.UTF-8 hledger -f FILE ...)");
  difference.report();
  if (bad) {
    cli::message(reg.name() + ": " + std::to_string(bad) + " record(s) left out");
    return cli::kProblems;
  }
  return cli::kOk;
}

}  // namespace zx::cmd
