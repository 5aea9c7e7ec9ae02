#include "app/cli.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "register/register.h"
#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/date.h"

namespace zx::cli {

// ---- arguments ----

namespace {

// getopt_long's table: flags first, then the valued options; `val` is 1000 + the position.
constexpr int kFirstOption = 1000;

std::vector<option> optionTable(const std::vector<std::string>& names, std::size_t flags) {
  std::vector<option> table;
  for (std::size_t i = 0; i < names.size(); ++i)
    table.push_back({names[i].c_str(), i < flags ? no_argument : required_argument, nullptr,
                     kFirstOption + int(i)});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The option as the user wrote it, without any "=VALUE".
std::string written(const char* arg) {
  std::string a = arg ? arg : "";
  return a.substr(0, a.find('='));
}

}  // namespace

Args::Args(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
           const std::vector<std::string>& valued) {
  std::vector<std::string> names = flags;
  names.insert(names.end(), valued.begin(), valued.end());
  const std::vector<option> table = optionTable(names, flags.size());
  // getopt_long reorders the pointers it is given: a copy of them, program name first.
  std::vector<std::string> words = argv;
  std::vector<char*> ptrs;
  static char program[] = "zorbix";
  ptrs.push_back(program);
  for (std::string& w : words) ptrs.push_back(w.data());
  ptrs.push_back(nullptr);
  const int argc = int(ptrs.size()) - 1;
  optind = 0;  // a fresh scan (GNU), whatever was parsed before
  opterr = 0;
  for (;;) {
    int index = -1;
    // "-" first: positional arguments come back in order, as code 1, wherever they stand.
    const int c = getopt_long(argc, ptrs.data(), "-:", table.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      positional_.emplace_back(optarg);
    } else if (c >= kFirstOption) {
      options_[names[std::size_t(c - kFirstOption)]] = optarg ? optarg : "";
    } else if (c == ':') {
      throw UsageError(written(ptrs[optind - 1]) + " needs a value");
    } else {
      const std::string bad = written(ptrs[optind - 1]);
      if (optopt >= kFirstOption) throw UsageError(bad + " takes no value");
      std::string meant;
      for (const std::string& n : names)
        if (bad.size() > 2 && n.rfind(bad.substr(2), 0) == 0) meant += " --" + n;
      if (meant.find(' ', 1) != std::string::npos)
        throw UsageError("ambiguous option " + bad + " (" + meant.substr(1) + ")");
      throw UsageError("unknown option " + bad);
    }
  }
  for (int i = optind; i < argc; ++i) positional_.emplace_back(ptrs[std::size_t(i)]);
}

std::optional<std::string> Args::value(std::string_view name) const {
  auto it = options_.find(std::string(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

std::optional<long> Args::number(std::string_view name, long min) const {
  auto v = value(name);
  if (!v) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v->c_str(), &end, 10);
  if (v->empty() || *end != '\0' || errno != 0 || n < min || n > 1000000)
    throw UsageError("--" + std::string(name) + " needs a whole number of at least " +
                     std::to_string(min));
  return n;
}

// ---- messages ----

namespace {
std::filesystem::path& errorTextPath() {
  static std::filesystem::path p;
  return p;
}
std::filesystem::path& dataFolderPath() {
  static std::filesystem::path p;
  return p;
}
}  // namespace

void setErrorText(const std::filesystem::path& errorText) {
  errorTextPath() = errorText;
}

void setDataFolder(const std::filesystem::path& folder) {
  dataFolderPath() = folder;
}

const std::filesystem::path& dataFolder() {
  return dataFolderPath();
}

bool isTrouble(const RuntimeError& e) {
  switch (e.number()) {
    case kNotATable:
    case kTableDamaged:
    case kIndexDamaged:
    case kNotAnIndex:
    case kFormDamaged:
    case kValueTooWide:
    case kRecordOutOfRange:
    case kFieldNotFound:
      return false;
    default:
      return true;
  }
}

std::string describe(const RuntimeError& e) {
  std::string text = errorMessage(errorTextPath().string(), e.number());
  if (text.empty()) text = "error " + std::to_string(e.number());
  return e.name() + ": " + text;
}

void print(std::string_view text) {
  Out out;
  out.add(text);
  out.flush();
}

void message(std::string_view line) {
  std::string s(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
}

Out::Out() : data_(new char[2 * kFlushAt]), cap_(2 * kFlushAt) {}
Out::~Out() {
  try {
    flush();
  } catch (...) {
  }
}

void Out::grow(std::size_t n) {
  flush();
  if (n <= cap_) return;
  data_.reset(new char[n]);
  cap_ = n;
}

void Out::flush() {
  std::size_t done = 0;
  while (done < size_) {
    ssize_t w = ::write(1, data_.get() + done, size_ - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      size_ = 0;
      throw Trouble(std::string("standard output: ") + std::strerror(w < 0 ? errno : ENOSPC));
    }
    done += std::size_t(w);
  }
  size_ = 0;
}

// ---- text ----

namespace {

std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
constexpr std::uint64_t kBlanks = 0x2020202020202020ull;

}  // namespace

char* putUtf8(char* p, std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (e - b >= 8 && word(e - 8) == kBlanks) e -= 8;  // fields are padded with blanks
  while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
  while (b < e && (*b == ' ' || *b == '\0')) ++b;
  return putCp437AsUtf8(p, std::string_view(b, std::size_t(e - b)), ControlBytes::kShown);
}

void appendUtf8(std::string& out, std::string_view s) {
  const std::size_t from = out.size();
  out.resize(from + 3 * s.size());
  out.resize(std::size_t(putUtf8(out.data() + from, s) - out.data()));
}

std::string utf8(std::string_view cp437) {
  std::string s;
  appendUtf8(s, cp437);
  return s;
}

// ---- dates ----

// The runtime's calendar, under the names the commands use.
Day dayNumber(int y, int m, int d) {
  return zx::dayNumber(Date{y, m, d});
}

void civil(Day z, int& year, int& month, int& day) {
  const Date d = dateOfDay(z);
  year = d.year, month = d.month, day = d.day;
}

bool validDate(int y, int m, int d) {
  return zx::validDate(y, m, d);
}

int century(int yy) {
  // One command runs within one day: today's year is read once.
  static const int thisYear = Date::today().year;
  return fullYear(yy, thisYear);
}

bool isRegisterDate(std::string_view t) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return false;
  const unsigned d[6] = {unsigned(t[0] - '0'), unsigned(t[1] - '0'), unsigned(t[3] - '0'),
                         unsigned(t[4] - '0'), unsigned(t[6] - '0'), unsigned(t[7] - '0')};
  if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9) | (d[4] > 9) | (d[5] > 9)) return false;
  return validDate(century(int(d[4] * 10 + d[5])), int(d[0] * 10 + d[1]), int(d[2] * 10 + d[3]));
}

std::optional<Day> registerDate(std::string_view t) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return std::nullopt;
  const unsigned d[6] = {unsigned(t[0] - '0'), unsigned(t[1] - '0'), unsigned(t[3] - '0'),
                         unsigned(t[4] - '0'), unsigned(t[6] - '0'), unsigned(t[7] - '0')};
  if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9) | (d[4] > 9) | (d[5] > 9))
    return std::nullopt;
  const int m = int(d[0] * 10 + d[1]), day = int(d[2] * 10 + d[3]);
  const int y = century(int(d[4] * 10 + d[5]));
  if (!validDate(y, m, day)) return std::nullopt;
  return dayNumber(y, m, day);
}

namespace {
void digits(std::string& out, int value, int n) {
  char buf[8];
  for (int i = n - 1; i >= 0; --i) buf[i] = char('0' + value % 10), value /= 10;
  out.append(buf, std::size_t(n));
}
}  // namespace

void appendIsoDate(std::string& out, Day d) {
  int y, m, dd;
  civil(d, y, m, dd);
  digits(out, y, 4);
  out += '-';
  digits(out, m, 2);
  out += '-';
  digits(out, dd, 2);
}

void appendUsDate(std::string& out, Day d) {
  int y, m, dd;
  civil(d, y, m, dd);
  digits(out, m, 2);
  out += '/';
  digits(out, dd, 2);
  out += '/';
  digits(out, y, 4);
}

std::string isoDate(Day d) {
  std::string s;
  appendIsoDate(s, d);
  return s;
}

std::string usDate(Day d) {
  std::string s;
  appendUsDate(s, d);
  return s;
}

void appendMoney(std::string& out, std::int64_t cents) {
  char buf[32];
  char* p = buf + sizeof buf;
  std::uint64_t u = cents < 0 ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
  *--p = char('0' + u % 10), u /= 10;
  *--p = char('0' + u % 10), u /= 10;
  *--p = '.';
  do *--p = char('0' + u % 10), u /= 10;
  while (u);
  if (cents < 0) *--p = '-';
  out.append(p, std::size_t(buf + sizeof buf - p));
}

std::string money(std::int64_t cents) {
  std::string s;
  appendMoney(s, cents);
  return s;
}

// ---- the register ----

namespace {
// The template by its name, or the same file as the template beside it or in the data folder.
bool isTemplate(const std::filesystem::path& path, const dbf::Table& table) {
  const std::string file(reg::kTemplateFile);
  if (upper(path.filename().string()) == file) return true;
  const std::filesystem::path beside = path.parent_path();
  for (const std::filesystem::path& t : {beside / file, beside / lower(file), dataFolder() / file})
    if (table.sameFile(t)) return true;
  return false;
}
}  // namespace

Register::Register(const std::filesystem::path& path, bool lock) : path_(path) {
  try {
    table_ = dbf::Table::open(path, path.string(), lock);
  } catch (const RuntimeError& e) {
    rethrow(e);
  }
  if (lock && isTemplate(path, *table_))
    throw Trouble(path.string() + ": " + errorMessage(errorTextPath().string(), kOnlyRead));
  no_ = &field(reg::NO);
  cto_ = &field(reg::CTO);
  amt_ = &field(reg::AMT);
  date_ = &field(reg::DATE);
  memo_ = &field(reg::MEMO);
  can_ = &field(reg::CAN);
}

const dbf::Field& Register::field(std::string_view name) const {
  for (const dbf::Field& f : table_->header().fields)
    if (f.name == name) return f;
  throw Failure(path_.string() + ": not a check register (it has no field " + std::string(name) +
                ")");
}

std::optional<std::int64_t> storedNumber(std::string_view s, int decimals) {
  // The form our writer stores: blanks, an optional '-', digits and, with decimals, a point
  // and exactly that many digits. Anything else is left to the table layer's reader.
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = i < n && s[i] == '-';
  i += negative;
  const std::size_t intStart = i;
  std::int64_t v = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9' && i - intStart < 15) v = v * 10 + (s[i++] - '0');
  bool canonical = i > intStart;
  if (canonical && decimals > 0) {
    canonical = i + 1 + std::size_t(decimals) == n && s[i] == '.';
    for (std::size_t j = i + 1; canonical && j < n; ++j) {
      canonical = s[j] >= '0' && s[j] <= '9';
      v = v * 10 + (s[j] - '0');
    }
  } else if (canonical) {
    canonical = i == n;
  }
  if (canonical) return negative ? -v : v;
  auto parsed = dbf::parseNumber(s, decimals);
  if (!parsed) return std::nullopt;
  return parsed->units;
}

void Register::decode(std::uint32_t recno, const char* b, Record& r) const {
  auto view = [&](const dbf::Field* f) {
    return std::string_view(b + f->offset, std::size_t(f->length));
  };
  r.recno = recno;
  r.mark = b[0];
  r.no = storedNumber(view(no_), no_->decimals);
  auto amt = storedNumber(view(amt_), amt_->decimals);
  r.cents = std::nullopt;
  if (amt) {
    // Cents whatever the declared decimals.
    std::int64_t u = *amt;
    for (int d = amt_->decimals; d < 2; ++d) u *= 10;
    for (int d = amt_->decimals; d > 2; --d) u /= 10;
    r.cents = u;
  }
  r.cto = view(cto_);
  r.date = view(date_);
  r.memo = view(memo_);
  r.can = dbf::parseLogical(view(can_));
}

void Register::forEach(const std::function<void(const Record&)>& fn) const {
  const std::uint32_t count = table_->count();
  const std::uint32_t len = table_->header().recordLength;
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 18) / len);
  std::string chunk;
  Record rec;
  for (std::uint32_t r = 1; r <= count; r += per) {
    std::uint32_t n = std::min(per, count - r + 1);
    try {
      table_->readMany(r, n, chunk);
    } catch (const RuntimeError& e) {
      rethrow(e);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      decode(r + i, chunk.data() + std::size_t(i) * len, rec);
      fn(rec);
    }
  }
}

}  // namespace zx::cli
