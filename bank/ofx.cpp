/*
 * Reads an OFX download into one account's Statement. OfxScanner walks the tags once, keeps a
 * stack of open elements and gathers raw statements, transactions and error statuses;
 * chooseAccount picks the account, and ofxItem turns its transactions into items. A damaged
 * structure or an unclear account stops the reading at once, while unreadable amounts and dates
 * are collected and reported together. The chosen statements are pointers into the scanner, which
 * therefore has to live until readOfx is done.
 */
#include "bank/ofx.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "bank/amount.h"
#include "bank/check_number.h"
#include "bank/dates.h"
#include "bank/fingerprint.h"
#include "bank/text.h"
#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx::bank {

namespace {

struct OfxTxn {
  // Position in the whole file, counted from 1 across all its statements, so a message names one
  // transaction even when there are several accounts.
  std::size_t where = 0;
  bool pending = false;
  std::map<std::string, std::string> leaf;  // the first value of each element inside
};

// Values as the file gives them, entities decoded but not yet parsed. An absent balance or date is
// nullopt, and `hasList` tells a statement with an empty transaction list from one with no list.
struct OfxStatement {
  std::string bankId, account, type;
  std::optional<std::string> balance, balanceDate, start, end;
  bool hasList = false;
  std::vector<OfxTxn> txns;
};

struct OfxStatus {
  std::string code, severity, message;
};

std::string decodeEntities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t semi = s[i] == '&' ? s.find(';', i) : std::string_view::npos;
    // An ampersand with no semicolon within ten characters is plain text, as in "A & B".
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    char32_t c = 0;
    if (auto n = named.find(name); n != named.end()) {
      c = char32_t(n->second);
    } else if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // No digits, trailing characters, zero, surrogates and values beyond Unicode give the
      // replacement character; `end` is still null when there were no digits. "&#233;" passes and
      // gives é.
      if (!end || *end || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) v = 0xFFFD;
      c = char32_t(v);
    } else {
      // An unknown name keeps its ampersand, and the loop goes on with the letters after it, so
      // the text comes through unchanged.
      out += s[i];
      continue;
    }
    appendUtf8(out, c);
    // Jumps past the entity, so its result is not decoded again: "&amp;lt;" gives "&lt;".
    i = semi;
  }
  return out;
}

// Reads the elements of an OFX file, SGML (leaf elements without end tags) or XML alike, in
// whatever order the bank wrote them; only what a statement needs is kept.
class OfxScanner {
 public:
  OfxScanner(const std::string& text, std::string file) : s_(text), file_(std::move(file)) {}

  // A start tag is held back until the next tag shows what it was, since SGML leaves have no end
  // tag. In "<STMTTRN><TRNAMT>-45.10<FITID>7" the empty text before TRNAMT opens STMTTRN as an
  // aggregate, and the text before FITID makes TRNAMT a leaf.
  void run() {
    std::size_t pos = 0;
    std::string startName;  // the last start tag, not yet known as a leaf or an aggregate
    bool started = false;
    while (pos < s_.size()) {
      std::size_t lt = s_.find('<', pos);
      std::string_view text = std::string_view(s_).substr(pos, lt == npos ? npos : lt - pos);
      if (lt == npos) {
        if (started) resolve(startName, text, "");
        break;
      }
      if (s_.compare(lt, 2, "<?") == 0 || s_.compare(lt, 2, "<!") == 0) {
        std::size_t end = s_.compare(lt, 4, "<!--") == 0 ? s_.find("-->", lt) : s_.find('>', lt);
        if (end == npos) fail("the file ends inside a comment or declaration (cut short)");
        pos = end + 1;
        continue;
      }
      std::size_t gt = s_.find('>', lt);
      if (gt == npos) fail("the file ends inside a tag (cut short)");
      std::string tag(s_.substr(lt + 1, gt - lt - 1));
      bool closing = !tag.empty() && tag[0] == '/';
      bool empty = !tag.empty() && tag.back() == '/';
      std::string name = tagName(tag);
      // The held element is settled before this tag takes effect, so that a closing tag finds it
      // on the stack. The closing name is passed along to recognize an empty pair such as
      // "<MEMO></MEMO>".
      if (started) resolve(startName, text, closing ? name : "");
      started = false;
      pos = gt + 1;
      if (name.empty()) continue;
      if (closing) {
        close(name);
      } else if (!empty) {
        // An element closed in its own tag, "<MEMO/>", carries no value and is not held.
        startName = name, started = true;
      }
    }
    // Two signs of a truncated download: aggregates still open, or an OFX element that was not
    // closed. The second also refuses a text that has no OFX element at all.
    if (!open_.empty()) fail("the file ends inside <" + open_.back() + "> (cut short)");
    if (!sawOfx_) fail("no closing </OFX>: the file is cut short");
  }

  std::vector<OfxStatement> statements;
  std::vector<OfxStatus> errors;  // statuses of severity ERROR

 private:
  static constexpr std::size_t npos = std::string::npos;

  [[noreturn]] void fail(const std::string& what) { badInput(file_, {file_ + ": " + what}); }

  static std::string tagName(const std::string& tag) {
    std::string name;
    // The slash of an end tag is skipped and the name stops at the first other character, which
    // drops attributes. "/ofx:Stmttrn" gives STMTTRN, so both tags of an element compare equal.
    for (char c : tag) {
      if (c == '/' && name.empty()) continue;
      if (c == ':' && !name.empty()) {  // a namespace prefix (<ofx:STMTTRN>): the name follows
        name.clear();
        continue;
      }
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') break;
      name += upperAscii(c);
    }
    return name;
  }

  bool inside(std::string_view name) const {
    return std::find(open_.begin(), open_.end(), name) != open_.end();
  }

  // The element just started holds text (a leaf), is closed at once (an empty leaf) or holds
  // other elements (an aggregate, opened).
  void resolve(const std::string& name, std::string_view text, const std::string& closedNext) {
    std::string value = trim(text);
    // Text makes it a leaf. Leaves do not go on the stack, which is why close() can ignore their
    // end tags.
    if (!value.empty()) return leaf(name, decodeEntities(value));
    if (closedNext == name) return;
    // Closing the earlier one also files it: a second STMTTRN without an end tag before it first
    // completes the transaction that was open.
    if (inside(name)) close(name);  // no aggregate holds its own kind: the end tag was left out
    if (open_.size() >= kOfxMaxDepth)
      fail("elements nested deeper than " + std::to_string(kOfxMaxDepth) +
           ", more than a statement holds");
    open_.push_back(name);
    opened(name);
  }

  void close(const std::string& name) {
    if (!inside(name)) return;  // the end tag of a leaf (XML), or a stray one
    // Inner elements are closed first, each through closed(), so left-out end tags lose nothing:
    // an end tag of BANKTRANLIST with a transaction still open files the transaction, then ends
    // the list.
    while (!open_.empty()) {
      // A copy, because pop_back destroys the string that closed() still needs.
      std::string top = open_.back();
      open_.pop_back();
      closed(top);
      if (top == name) break;
    }
  }

  void opened(const std::string& name) {
    if (name == "STMTRS" || name == "CCSTMTRS") {
      statements.emplace_back();
      // Growing the vector may move its elements, so the pointer is taken anew for each statement.
      stmt_ = &statements.back();
    } else if (name == "STMTTRN" || name == "STMTTRNP") {
      // The count is not reset between statements, so the limit applies to the file as a whole.
      if (++count_ > kStatementMaxItems)
        fail("more than " + std::to_string(kStatementMaxItems) +
             " transactions, more than a statement holds");
      txn_ = OfxTxn{};
      txn_->where = count_;
      // Pending either by its own element or by the list around it.
      txn_->pending = name == "STMTTRNP" || inside("BANKTRANLISTP");
    } else if (name == "BANKTRANLIST" && stmt_) {
      stmt_->hasList = true;
    } else if (name == "STATUS") {
      status_ = OfxStatus{};
    }
  }

  void closed(const std::string& name) {
    if ((name == "STMTTRN" || name == "STMTTRNP") && txn_) {
      // A transaction outside a statement has nowhere to go and is dropped.
      if (stmt_) stmt_->txns.push_back(std::move(*txn_));
      txn_.reset();
    } else if (name == "STMTRS" || name == "CCSTMTRS") {
      stmt_ = nullptr;
    } else if (name == "STATUS" && status_) {
      // Other severities are not kept. The comparison ignores case.
      if (lower(status_->severity) == "error") errors.push_back(*status_);
      status_.reset();
    } else if (name == "OFX") {
      sawOfx_ = true;
    }
  }

  void leaf(const std::string& name, std::string value) {
    // A leaf outside all aggregates gets its own name as parent, which stands for no enclosing
    // element.
    const std::string& parent = open_.empty() ? name : open_.back();
    if (txn_) {
      // The parent is not checked inside a transaction: a NAME nested in a payee counts, and an
      // empty leaf without an end tag, which was opened as an aggregate, does not hide the fields
      // after it. emplace keeps the first value. Coming first, this branch also keeps account
      // numbers inside a transaction from replacing the statement's own.
      txn_->leaf.emplace(name, std::move(value));
    } else if (status_ && parent == "STATUS") {
      if (name == "CODE") status_->code = value;
      if (name == "SEVERITY") status_->severity = value;
      if (name == "MESSAGE") status_->message = value;
    } else if (stmt_ && (parent == "BANKACCTFROM" || parent == "CCACCTFROM")) {
      if (name == "BANKID") stmt_->bankId = value;
      if (name == "ACCTID") stmt_->account = value;
      if (name == "ACCTTYPE") stmt_->type = value;
    } else if (stmt_ && parent == "LEDGERBAL" && name == "BALAMT") {
      stmt_->balance = value;
    } else if (stmt_ && parent == "LEDGERBAL" && name == "DTASOF") {
      stmt_->balanceDate = value;
    } else if (stmt_ && parent == "BANKTRANLIST" && name == "DTSTART") {
      stmt_->start = value;
    } else if (stmt_ && parent == "BANKTRANLIST" && name == "DTEND") {
      stmt_->end = value;
    }
  }

  // A reference: the text must outlive the scanner.
  const std::string& s_;
  std::string file_;
  // Names of the open aggregates, outermost first.
  std::vector<std::string> open_;
  OfxStatement* stmt_ = nullptr;
  std::optional<OfxTxn> txn_;
  std::optional<OfxStatus> status_;
  std::size_t count_ = 0;
  bool sawOfx_ = false;
};

// Gives an empty string when there are no errors, else a parenthesis with a leading space, so
// callers can append it to a message without testing.
std::string bankSays(const std::vector<OfxStatus>& errors) {
  std::string s;
  for (const OfxStatus& e : errors) {
    s += s.empty() ? " (" : "; ";
    s += "the bank says: code " + visibleText(e.code) + ", severity " + visibleText(e.severity);
    if (!e.message.empty()) s += ": " + visibleText(e.message);
  }
  return s.empty() ? s : s + ")";
}

// The statements of the one account the register is: the only one, the one --account names
// (its id or the id's last digits), or the one remembered for the bank.
std::vector<const OfxStatement*> chooseAccount(const std::vector<OfxStatement>& all,
                                               const ReadOptions& options,
                                               const std::string& file) {
  // Distinct accounts in file order; one account may have several statements.
  std::vector<std::string> ids;
  std::set<std::string> banks;
  for (const OfxStatement& s : all) {
    if (std::find(ids.begin(), ids.end(), s.account) == ids.end()) ids.push_back(s.account);
    banks.insert(s.bankId);
  }
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // The key under which a choice is remembered. A single bank id is enough; otherwise the accounts
  // are sorted, so that cards 222 and 111 give "accounts 111 222" whatever their order in the
  // file.
  std::string key = banks.size() == 1 && !banks.begin()->empty() ? "bank " + *banks.begin() : "";
  if (key.empty())
    for (const std::string& id : sorted) key += (key.empty() ? "accounts " : " ") + id;
  auto list = [&] {
    std::string s;
    for (const OfxStatement& st : all) {
      std::string one = visibleText(st.account);
      if (!st.type.empty()) one += " (" + visibleText(st.type) + ")";
      if (s.find(one) == std::string::npos) s += (s.empty() ? "" : ", ") + one;
    }
    return s;
  };
  std::string chosen;
  if (!options.account.empty()) {
    // Exactly one account has to fit. None, or several with the same last digits, ends in a
    // message that lists what the file holds.
    std::vector<std::string> hits;
    for (const std::string& id : ids)
      if (id == options.account ||
          (id.size() > options.account.size() && id.ends_with(options.account)))
        hits.push_back(id);
    if (hits.size() != 1)
      badInput(file, {file + ": " +
                      (hits.empty() ? "no account " + options.account
                                    : "more than one account ends in " + options.account) +
                      " in the file; it holds " + list()});
    chosen = hits[0];
    // A lone account is found without help, so a choice is stored just for files with several.
    if (ids.size() > 1 && options.memory) options.memory->remember("account", key, chosen);
  } else if (ids.size() == 1) {
    chosen = ids[0];
  } else {
    auto recalled = options.memory ? options.memory->recall("account", key) : std::nullopt;
    // A remembered account counts only if this file still holds it.
    if (recalled && std::find(ids.begin(), ids.end(), *recalled) != ids.end())
      chosen = *recalled;
    else
      badInput(file, {file + ": the file holds the statements of " + std::to_string(ids.size()) +
                      " accounts: " + list() +
                      "; name the register's with --account ID (or its last digits)"});
  }
  // At least one statement comes out, since `chosen` is one of the ids found above; readOfx relies
  // on that when it takes the front.
  std::vector<const OfxStatement*> out;
  for (const OfxStatement& s : all)
    if (s.account == chosen) out.push_back(&s);
  return out;
}

std::optional<cli::Day> ofxDate(const std::string& text) {
  // YYYYMMDD[HHMMSS[.XXX]][[gmt offset:tz name]]: the bank's calendar day is the first eight
  // digits, whatever the time and zone after them.
  if (text.size() < 8) return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (!isDigit(text[std::size_t(i)])) return std::nullopt;
  // "20241105120000[-5:EST]" is read from "20241105", giving 2024-11-05 with no shift for the
  // zone.
  return datesOf(text.substr(0, 8))[kYmd];
}

// OFX writes amounts without thousands marks, a period or a comma before the decimals: one
// mark is always the decimal mark ("-64.200" is 64.20, never 64,200.00). Other forms are read
// by the general grammar.
std::optional<Amount> ofxAmount(std::string_view text, bool* subCent) {
  std::string t = trim(text);
  // Skips the sign, so that the digit tests below start at the first digit.
  std::size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const std::size_t mark = t.find_first_of(".,", i);
  // The general grammar takes texts with no mark or two, with nothing before the mark, with fewer
  // than three decimals, or with other characters. "64.20" and "1,234.56" go that way; "-64.200"
  // does not.
  if (mark == std::string::npos || t.find_first_of(".,", mark + 1) != std::string::npos ||
      mark == i || mark + 3 >= t.size() || t.find_first_not_of("0123456789", i) != mark ||
      t.find_first_not_of("0123456789", mark + 1) != std::string::npos)
    return readAmount(text, subCent);
  // Three decimals or more: the digits past the cents are zeros, or it is a fraction of a cent.
  if (t.find_first_not_of('0', mark + 3) != std::string::npos) {
    // Lets the caller name the reason: "1.005" is a fraction of a cent, not an unreadable text.
    // The pointer may be null.
    if (subCent) *subCent = true;
    return std::nullopt;
  }
  // The mark becomes a period and two decimals are kept, so "-64,200" is read as "-64.20".
  return readAmount(t.substr(0, mark) + '.' + t.substr(mark + 1, 2), subCent);
}

// One transaction, nullopt (with the problem) when it has no amount or date that parses.
std::optional<StatementItem> ofxItem(const OfxTxn& t, const std::string& file,
                                     std::vector<std::string>& problems) {
  // A missing field reads as empty, so the fallbacks below test for emptiness alone.
  auto get = [&](const char* name) -> std::string {
    auto f = t.leaf.find(name);
    return f == t.leaf.end() ? std::string() : visibleText(f->second);
  };
  std::string where = file + ": transaction " + std::to_string(t.where) + ": ";
  StatementItem it;
  it.where = t.where;
  std::string amount = get("TRNAMT");
  bool subCent = false;
  auto cents = ofxAmount(amount, &subCent);
  if (!cents) {
    problems.push_back(where.append(amount.empty() ? "no amount"
                                    : subCent
                                        ? "the amount \"" + amount + "\" holds a fraction of a cent"
                                        : "the amount \"" + amount + "\" does not parse"));
    return std::nullopt;
  }
  it.cents = cents->cents;
  std::string date;
  // The first date present is used, not the first that parses: an unreadable DTPOSTED is reported
  // even if DTUSER is good.
  for (const char* d : {"DTPOSTED", "DTUSER", "DTTRAN"})
    if (date.empty()) date = get(d);
  auto day = ofxDate(date);
  if (!day) {
    problems.push_back(where.append(date.empty() ? "no posting date"
                                                 : "the date \"" + date + "\" does not parse"));
    return std::nullopt;
  }
  it.day = *day;
  // The first field with text becomes the description. A memo beside a name is not shown, but it
  // is still searched for a check number below.
  it.description = get("NAME");
  if (it.description.empty()) it.description = get("PAYEEID");
  if (it.description.empty()) it.description = get("MEMO");
  // The bank's own field comes before numbers found in free text.
  it.check = checkNumber(get("CHECKNUM"));
  if (!it.check) it.check = checkInText(it.description);
  if (!it.check) it.check = checkInText(get("MEMO"));  // "Check No. 2005" in the memo
  // May be empty; readOfx then puts a fingerprint in its place.
  it.id = get("FITID");
  return it;
}

}  // namespace

Statement readOfx(const std::string& text, const std::string& file, const ReadOptions& options,
                  std::vector<std::string> warnings) {
  OfxScanner scan(text, file);
  scan.run();
  if (scan.statements.empty())
    badInput(file, {file + ": no statement in the OFX file" + bankSays(scan.errors)});
  std::vector<const OfxStatement*> mine = chooseAccount(scan.statements, options, file);
  Statement st;
  st.whereWord = "transaction";
  st.account = visibleText(mine.front()->account);
  st.warnings = std::move(warnings);
  bool hasList = false;
  for (const OfxStatement* s : mine) hasList |= s->hasList;
  // An empty list is a valid statement without transactions; having no list in any of the
  // account's statements is refused, with the bank's error if it sent one.
  if (!hasList)
    badInput(file,
             {file + ": no transaction list in the statement" +
              (st.account.empty() ? "" : " of account " + st.account) + bankSays(scan.errors)});
  // There is a list to read despite the error, so the error becomes a warning.
  if (!scan.errors.empty())
    st.warnings.push_back(file + ": a status of severity ERROR in the file" +
                          bankSays(scan.errors));
  std::vector<std::string> problems;
  // An id with the transactions that carry it: only an exact repeat (date, amount and text)
  // is the same transaction; some banks give one id to several of a day.
  std::map<std::tuple<std::string, cli::Day, std::int64_t, std::string>, std::size_t> fitids;
  Fingerprints fingerprint(mine.front()->account);
  for (const OfxStatement* s : mine) {
    if (s->balance) {
      auto b = ofxAmount(*s->balance, nullptr);
      if (!b)
        problems.push_back(file + ": the ending balance \"" + visibleText(*s->balance) +
                           "\" is no amount");
      else
        st.endingBalance = b->cents;
      // Set together with the balance so the two belong to one statement. When several statements
      // give a balance, the last in the file stands.
      st.balanceDay = s->balanceDate ? ofxDate(*s->balanceDate) : std::nullopt;
    }
    auto from = s->start ? ofxDate(*s->start) : std::nullopt;
    auto to = s->end ? ofxDate(*s->end) : std::nullopt;
    // Several statements of the account make one period, from the earliest start to the latest
    // end.
    if (from && (!st.firstDay || *from < *st.firstDay)) st.firstDay = from;
    if (to && (!st.lastDay || *to > *st.lastDay)) st.lastDay = to;
    for (const OfxTxn& t : s->txns) {
      auto item = ofxItem(t, file, problems);
      if (!item) continue;
      StatementItem& it = *item;
      // Comes after the date, amount and text are filled in, because the fingerprint is made from
      // them. Identical transactions without an id get different ones, so neither is dropped below
      // as a repeat.
      if (it.id.empty()) it.id = fingerprint(it);
      auto [first, isNew] =
          fitids.emplace(std::tuple(it.id, it.day, it.cents, it.description), t.where);
      // Happens when, for example, two statements of the account overlap. The warning names the
      // place where the transaction was first read.
      if (!isNew) {
        st.warnings.push_back(file + ": transaction " + std::to_string(t.where) +
                              ": the bank's id " + it.id + " is listed again (transaction " +
                              std::to_string(first->second) + "); read once");
        continue;
      }
      (t.pending ? st.pending : st.items).push_back(std::move(it));
    }
  }
  // One unreadable transaction or balance refuses the whole file, after all of them are listed, so
  // a partial statement is not returned.
  if (!problems.empty()) badInput(file, problems);
  return st;
}

}  // namespace zx::bank
