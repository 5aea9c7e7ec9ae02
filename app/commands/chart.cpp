// `zorbix chart REGISTER [--from MM/YY] [--to MM/YY] [--top N] [--format text|svg|csv]
// [-o FILE] [--remember]`: where the money went, month by month, and both balances over time.
// One pass over the register; the statements' dates and the remembered window from the
// register's database, read only (written only with --remember).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "app/commands/chart.h"
#include "app/commands/commands.h"
#include "bank/store.h"
#include "runtime/core/date.h"

namespace zx::cmd {

namespace {

using chart::Month;

constexpr const char* kTopic = "chart";

// "03/26": a month of the two-digit year's century.
Month monthArgument(const std::string& option, const std::string& text) {
  auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  const bool form =
      text.size() == 5 && text[2] == '/' && digit(0) && digit(1) && digit(3) && digit(4);
  const int month = form ? (text[0] - '0') * 10 + (text[1] - '0') : 0;
  if (month < 1 || month > 12)
    throw cli::UsageError("--" + option + " needs a month MM/YY, such as 03/26");
  return chart::monthOf(cli::century((text[3] - '0') * 10 + (text[4] - '0')), month);
}

struct Options {
  std::optional<std::string> from, to, top;  // as given, or remembered
  std::string format = "text";
  std::optional<std::string> output;
};

// Whether the locale's characters are UTF-8 (LC_ALL, else LC_CTYPE, else LANG).
bool utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s;
    for (const char* p = v; *p; ++p) s += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

// COLUMNS, else the terminal's width, else 80.
std::size_t terminalWidth(bool terminal) {
  if (const char* c = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long n = std::strtol(c, &end, 10);
    if (*c && *end == '\0' && n > 0 && n <= 10000) return std::size_t(n);
  }
  winsize ws{};
  if (terminal && ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// The window: as given, else the last twelve months that hold records (fewer when the
// register holds fewer), else this month.
void window(const chart::Months& months, const Options& o, Month& first, Month& last) {
  const Date today = Date::today();
  const Month now = chart::monthOf(today.year, today.month);
  std::optional<Month> from, to;
  if (o.from) from = monthArgument("from", *o.from);
  if (o.to) to = monthArgument("to", *o.to);
  last = to               ? *to
         : months.empty() ? std::max(now, from.value_or(now))
                          : std::max(months.lastUsed(), from.value_or(months.lastUsed()));
  if (from) {
    first = *from;
  } else {
    first = last - 11;
    if (!months.empty() && months.firstUsed() <= last) first = std::max(first, months.firstUsed());
  }
  if (first > last) throw cli::UsageError("--from comes after --to");
}

// The statements' dates by month of the window.
void markStatements(chart::Chart& c, const std::vector<std::string>& dates) {
  for (const std::string& d : dates) {
    const std::optional<cli::Day> day = cli::isoDay(d);
    if (!day) continue;
    int year = 0, month = 0, dayOfMonth = 0;
    cli::civil(*day, year, month, dayOfMonth);
    const Month m = chart::monthOf(year, month);
    if (m >= c.first && m <= c.last) c.statements[std::size_t(m - c.first)].push_back(d);
  }
}

// The output file, refused when it is the register itself.
int openOutput(const std::string& path, const cli::Register& reg) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) throw cli::Trouble(path + ": " + std::strerror(errno));
  struct stat out {};
  if (::fstat(fd, &out) != 0 || reg.table().sameFile(path)) {
    ::close(fd);
    throw cli::Trouble(path + ": is the register; refused");
  }
  if (S_ISREG(out.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    throw cli::Trouble(path + ": " + std::strerror(err));
  }
  return fd;
}

void write(const std::string& bytes, const std::optional<std::string>& path,
           const cli::Register& reg) {
  if (!path) {
    cli::print(bytes);
    return;
  }
  const int fd = openOutput(*path, reg);
  try {
    cli::Out out(fd, *path);
    out.add(bytes);
    out.flush();
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw cli::Trouble(*path + ": " + std::strerror(errno));
}

// The database's statement dates and the window remembered; a database the chart cannot use
// leaves the marks out and is named, the chart is drawn all the same.
// A database the chart cannot read leaves the chart without its statement marks, not undrawn.
std::vector<std::string> unmarked(const std::exception& e) {
  cli::message(std::string(e.what()) + ": no statement dates marked");
  return {};
}

std::vector<std::string> readDatabase(const std::filesystem::path& path, Options& o) {
  try {
    std::unique_ptr<bank::StatementDb> db = bank::StatementDb::open(path, false, true);
    if (!db) return {};
    auto recall = [&](std::optional<std::string>& v, const char* key) {
      if (v) return;
      v = db->recall(kTopic, key);
      if (v && v->empty()) v.reset();
    };
    recall(o.from, "from");
    recall(o.to, "to");
    recall(o.top, "top");
    return db->statementDates();
  } catch (const cli::Failure& e) {
    return unmarked(e);
  } catch (const cli::Trouble& e) {
    return unmarked(e);
  }
}

}  // namespace

int chartRegister(const Arguments& argv) {
  cli::Args args(argv, {"remember"}, {"from", "to", "top", "format", "output"}, {{'o', "output"}});
  if (args.positional().size() != 1) throw cli::UsageError("chart takes one REGISTER");
  Options o;
  o.from = args.value("from");
  o.to = args.value("to");
  if (auto top = args.number("top", 0)) o.top = std::to_string(*top);
  o.output = args.value("output");
  const std::string given = args.value("format").value_or("");
  if (!given.empty() && given != "text" && given != "svg" && given != "csv")
    throw cli::UsageError("--format is text, svg or csv");
  // Checked before any file is opened: a wrong window is the command line's fault.
  if (o.from) monthArgument("from", *o.from);
  if (o.to) monthArgument("to", *o.to);
  o.format = !given.empty()                            ? given
             : o.output && o.output->ends_with(".svg") ? "svg"
             : o.output && o.output->ends_with(".csv") ? "csv"
                                                       : "text";
  const bool remember = args.has("remember");
  const Options asGiven = o;

  const std::filesystem::path path = args.positional()[0];
  cli::Register reg(path, remember);
  const std::vector<std::string> dates = readDatabase(path, o);
  const chart::Months months(reg);
  Month first = 0, last = 0;
  window(months, o, first, last);
  const long top = o.top ? std::strtol(o.top->c_str(), nullptr, 10) : 8;
  chart::Chart c = months.chart(first, last, std::size_t(std::max(0L, top)));
  c.registerName = path.filename().string();
  markStatements(c, dates);

  if (remember) {
    std::unique_ptr<bank::StatementDb> db = bank::StatementDb::open(path, true);
    if (asGiven.from) db->remember(kTopic, "from", *asGiven.from);
    if (asGiven.to) db->remember(kTopic, "to", *asGiven.to);
    if (asGiven.top) db->remember(kTopic, "top", *asGiven.top);
    db->claim({}, {}, {});  // one commit of what was remembered
  }

  std::string bytes;
  if (o.format == "csv") {
    bytes = chart::csv(c);
  } else if (o.format == "svg") {
    bytes = chart::svg(c);
  } else {
    const bool terminal = !o.output && ::isatty(1);
    const char* noColour = std::getenv("NO_COLOR");
    bytes =
        chart::text(c, terminalWidth(terminal), utf8Locale(), terminal && !(noColour && *noColour));
  }
  write(bytes, o.output, reg);
  return months.leftOut() ? cli::kProblems : cli::kOk;
}

}  // namespace zx::cmd
