// `zorbix help [COMMAND]`, `zorbix version`, the dispatch of `zorbix <command>`, and each
// command's help text: the one source of its --help, of `zorbix help` and of the manual page's
// section on it (manCommands). A help text is a usage line (continued on lines that start with
// blanks), a description, and the options, one "  --name VALUE   text" line each (continued on
// lines that start with more blanks).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"

namespace zx::cmd {

namespace {

// One entry of the command table. dispatch finds it by name and calls run with the words after the
// command; the strings feed overview, --help and the manual page.
struct Command {
  // Matched exactly, case included. overview pads it to 12 characters with an unsigned
  // subtraction, so a longer name would wrap to a huge count and make the string constructor
  // throw.
  const char* name;
  int (*run)(const Arguments&);
  const char* summary;
  // manSection reads this by its layout: it starts with "usage: ", and at least two blanks part an
  // option from its text, with only single blanks inside the option's name and value.
  const char* usage;
};

// The order here is the order of the command list and of the manual page. help has no entry:
// dispatch handles it apart, with a null pointer in place of an entry.
const Command kCommands[] = {
    {"init", init, "make a folder ready as a drive: template, report form, first register",
     "usage: zorbix init [DIR] [--register NAME]\n"
     "Makes the folder DIR (the current folder when none is named; made when missing) ready as\n"
     "drive C of the console program: copies the template CHKSHELL.DBF and the report form\n"
     "CCHRPORT.FRM from the installed data folder (a file the folder has already is kept as it\n"
     "is) and makes the first register, empty, unless the folder has a register (a .DBF file\n"
     "but the template) and no other is named. Then start zorbix in DIR and type the\n"
     "register's name at the first question.\n"
     "  --register NAME   the register's file name, up to 8 letters or digits (default CHECKS;\n"
     "                    asked for when standard input is a terminal)\n"},
    {"statement", statement, "clear the items of the bank's statement file",
     "usage: zorbix statement REGISTER STATEMENT [--apply] [--days N] [--columns ROLES]\n"
     "                        [--balance AMOUNT] [--date-order dmy|mdy|ymd] [--account ID]\n"
     "Matches the bank's statement download (OFX or QFX, SGML 1.x or XML 2.x, or CSV) against\n"
     "the register's outstanding items: a check by its number and amount, any other item by\n"
     "amount and a posting date near the register date. Reports the items matched, the\n"
     "statement's items not in the register, the register's items not on the statement and,\n"
     "when the ending balance is known, the reconciliation. Writes nothing without --apply.\n"
     "  --apply           mark the matched records canceled, one record write each\n"
     "  --days N          posting date at most N days from the register date (default 5)\n"
     "  --columns ROLES   CSV columns by header name, e.g. date=Posted,amount=Amount or\n"
     "                    date=Date,debit=Out,credit=In,check=Check No,description=Payee;\n"
     "                    also kind, status, and direction (Debit/Credit, Af/Bij, S/H ...\n"
     "                    beside unsigned amounts)\n"
     "  --balance AMOUNT  the statement's ending balance, when the file does not carry it\n"
     "  --date-order O    how the CSV's dates are written, when every date fits two orders\n"
     "  --account ID      the account to read from a file holding several (or its last digits)\n"
     "  --add             with --apply: append the items not in the register, canceled\n"
     "  --number-from N   the first number for the charges --add appends\n"
     "  --memo K          the memo key of an added charge whose payee has none: one\n"
     "                    character (default B)\n"
     "  --review          with --apply: ask y/n/a/q on the terminal before each write\n"
     "The items --apply used are kept in NAME.ZXS (SQLite) beside the register NAME.DBF.\n"},
    {"export", exportRegister, "write the register as CSV, QIF or a ledger journal",
     "usage: zorbix export REGISTER [--format csv|qif|ledger] [--account NAME] [--raw-text]\n"
     "Writes every record of the register to standard output, amounts signed from the\n"
     "account's view (checks and charges negative, deposits positive). Dates mm/dd/yy are read\n"
     "with the century nearest today (50 years back to 49 ahead); a record whose date does not\n"
     "parse is left out and named on standard error (status 1). A record with a negative check\n"
     "number is written as a charge and named, with what that and the records left out make\n"
     "of the balance the balance inquiry shows.\n"
     "  --format F        csv (RFC 4180, the default), qif, or ledger (hledger and Ledger)\n"
     "  --account NAME    the bank account of the journal (default assets:checking)\n"
     "  --raw-text        csv: payees and memos as stored, without the apostrophe put before\n"
     "                    text starting with = + - @ (which a spreadsheet would run)\n"},
    {"numbers", numbers, "audit the check numbers: gaps, duplicates, order",
     "usage: zorbix numbers REGISTER [--break N]\n"
     "Lists the runs of check numbers with the gaps in each (as ranges), the numbers used more\n"
     "than once with their records, and checks whose number goes down while the date goes up.\n"
     "A jump of more than N numbers (default 100) starts a new run, so a series of its own\n"
     "(charges numbered 9001 and up) is a run, not a gap. A negative check number is named:\n"
     "it is neither a check nor a deposit for the balance. Status 1 when anything is found.\n"
     "  --break N         the largest gap inside one run (default 100)\n"},
    {"chart", chartRegister, "draw spending by memo key and both balances, month by month",
     "usage: zorbix chart REGISTER [--from MM/YY] [--to MM/YY] [--top N]\n"
     "                    [--format text|svg|csv] [-o FILE] [--remember]\n"
     "For each month of the window (default: the last 12 months that hold records), the\n"
     "checks' amounts stacked by memo key (the N largest keys, as the journal export names\n"
     "them, and other), the deposits, and the register's and the bank's balance (canceled\n"
     "records only) at the month's end, exact to the cent; the balance inquiry decides what\n"
     "counts. The statements applied with statement --apply are marked where the register's\n"
     "database knows their dates. A record whose date does not parse is named and left out\n"
     "(status 1). Text bars use eighths of a block in a UTF-8 locale, '#' and the key's\n"
     "letter otherwise, as wide as COLUMNS or the terminal (else 80), coloured on a terminal\n"
     "unless NO_COLOR is set.\n"
     "  --from MM/YY      the window's first month\n"
     "  --to MM/YY        the window's last month\n"
     "  --top N           the keys shown on their own (default 8); the rest are other\n"
     "  --format F        text (the default), svg (a standalone picture) or csv\n"
     "                    (month,series,amount)\n"
     "  -o FILE           write to FILE instead of standard output (FILE.svg and FILE.csv\n"
     "                    choose the format when --format is not given)\n"
     "  --remember        keep the --from, --to and --top given in NAME.ZXS beside the\n"
     "                    register, for the next chart without them\n"},
    {"verify", verify, "check the register and its index files; never writes",
     "usage: zorbix verify REGISTER\n"
     "Checks the header, the field descriptors, the record count against the file's size, the\n"
     "end marker, every field of every record against its type, the deletion flags, and the\n"
     "index files beside the register (its check-number index and MEMONDX.NDX): their structure\n"
     "and their agreement with the table. One line per problem; status 0 when clean.\n"},
    {"version", version, "print the version and the licence",
     "usage: zorbix version\n"
     "Prints the program's version and its licence (zorbix --version and zorbix -V as well).\n"},
};

// Shown at the end of overview and, through manExitStatus, in the manual, so the statuses dispatch
// returns have to keep agreeing with it.
constexpr const char* kExitStatus =
    "Exit status: 0 done (nothing found), 1 problems found in the data, 2 trouble (a wrong\n"
    "command line, a file that cannot be read, a write that failed).\n";

// Null for an unknown name. The result points into the static table, so it stays valid for the
// whole run and is not to be freed.
const Command* find(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

// An unknown command gives an empty string, which help takes as the sign that there is no such
// command, so no entry may have an empty usage text.
std::string usage(std::string_view command) {
  const Command* c = find(command);
  return c ? c->usage : "";
}

std::string overview() {
  std::string s =
      "usage: zorbix                      the console program\n"
      "       zorbix COMMAND ARGUMENTS    a companion command\n"
      "       zorbix help [COMMAND]       this text, or a command's options\n\n"
      "Commands (a register is named by its path):\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // The summaries line up at column 15: two blanks, then the name filled to 12. For statement, 9
    // characters long, that is 3 blanks of filling.
    s += "  " + name + std::string(12 - name.size(), ' ') + c.summary + "\n";
  }
  s += "\nEach command's options: zorbix help COMMAND, or zorbix COMMAND --help.\n";
  s += kExitStatus;
  return s;
}

int help(const Arguments& args) {
  cli::Args a(args, {}, {});
  std::string text = overview();
  if (a.positional().size() > 1) throw cli::UsageError("help takes one COMMAND at most");
  if (!a.positional().empty()) {
    text = usage(a.positional()[0]);
    if (text.empty()) {
      // This path returns the usage status itself instead of throwing, and the list goes to
      // standard error, so nothing lands on standard output.
      cli::message("zorbix: no command " + a.positional()[0]);
      std::fputs(overview().c_str(), stderr);
      return cli::kUsage;
    }
  }
  cli::print(text);
  return cli::kOk;
}

// Serves the version command and also --version after another command, where dispatch passes an
// empty list so that the other command's arguments do not trip the check.
int version(const Arguments& args) {
  cli::Args a(args, {}, {});
  if (!a.positional().empty()) throw cli::UsageError("version takes no arguments");
  cli::print(
      "zorbix " ZX_VERSION
      "\n"
      "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n");
  return cli::kOk;
}

namespace {

// Text for the manual page: backslashes and hyphens escaped, no line taken for a request.
std::string roff(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\')
      out += "\\e";
    else if (ch == '-')
      out += "\\-";
    else
      out += ch;
  }
  // Only the first character of the whole text is guarded, so callers pass one line at a time. In
  // a text of several lines, no later line may start with a period or an apostrophe.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Splits at newlines and drops them. A newline at the end adds no empty last line: "a\nb\n" and
// "a\nb" both give a and b. Empty text gives no lines.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    out.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b);
}

// One command's section: the usage line as the tag, the description, the options.
std::string manSection(const Command& c) {
  const std::vector<std::string> ls = lines(c.usage);
  std::size_t i = 0;
  std::string synopsis = ls.at(i++).substr(std::string_view("usage: ").size());
  // Joins the usage line's continuation lines with single blanks. The test for "  --" keeps an
  // option out of the synopsis, but a short one such as -o is not told apart here, so a
  // description line has to come before it, as in chart.
  while (i < ls.size() && ls[i].rfind("  ", 0) == 0 && ls[i].find("  --") != 0)
    synopsis += " " + trimmed(ls[i++]);
  // The tag names the command; its arguments, which may not fit one line, open the paragraph.
  const std::size_t args = synopsis.find(' ', synopsis.find(' ') + 1);
  std::string s = ".TP\n.B " + roff(synopsis.substr(0, args)) + "\n";
  // Without .br the formatter would run the description on after the synopsis, on the same line.
  if (args != std::string::npos) s += roff(synopsis) + "\n.br\n";
  while (i < ls.size() && ls[i].rfind("  -", 0) != 0) s += roff(ls[i++]) + "\n";
  // Opens an indented level so that the options' .TP entries sit under the command's. Commands
  // without options, such as verify, open none.
  if (i < ls.size()) s += ".RS\n";
  for (; i < ls.size(); ++i) {
    const std::string& l = ls[i];
    if (l.rfind("  -", 0) == 0) {
      const std::string item = trimmed(l);
      // The first double blank parts the tag from the text: in "--register NAME   the register's
      // file name" gap is 15. Without one, the whole line becomes the tag.
      const std::size_t gap = item.find("  ");
      s += ".TP\n.B " + roff(item.substr(0, gap)) + "\n";
      if (gap != std::string::npos) s += roff(trimmed(item.substr(gap))) + "\n";
    } else {
      s += roff(trimmed(l)) + "\n";
    }
  }
  // By now i is at the end and no longer tells whether there were options, so the opening request
  // is looked for in the text. A level left open would indent the commands that follow.
  if (s.find(".RS\n") != std::string::npos) s += ".RE\n";
  return s;
}

}  // namespace

std::string manCommands() {
  std::string s;
  for (const Command& c : kCommands) s += manSection(c);
  return s;
}

std::string manExitStatus() {
  // This passes two lines at once; the second begins with a letter and so needs no guard.
  return roff(kExitStatus);
}

// Needs argc of at least 2: argv[1] is read unchecked, and with no command word the range from
// argv + 2 would begin past its end.
int dispatch(int argc, char** argv) {
  std::string name = argv[1];
  Arguments args(argv + 2, argv + argc);
  if (name == "--version" || name == "-V") name = "version";
  if (name == "--help" || name == "-h") name = "help";
  // Once the next check has turned unknown names away, a null c means help and nothing else.
  const Command* c = name == "help" ? nullptr : find(name);
  if (!c && name != "help") {
    cli::message(
        "zorbix: " + std::string(name.rfind('-', 0) == 0 ? "unknown option " : "no command ") +
        name + " (zorbix help lists the commands)");
    return cli::kUsage;
  }
  try {
    // --help or --version anywhere among the options (not after "--").
    switch (cli::standardOption(args)) {
      case cli::Standard::kHelp:
        // The command itself is not run: "zorbix chart --help" prints chart's text, and "zorbix
        // help --help", where c is null, prints the overview.
        cli::print(c ? c->usage : overview());
        return cli::kOk;
      case cli::Standard::kVersion:
        return version({});
      case cli::Standard::kNone:
        break;
    }
    if (!c) return help(args);
    const int status = c->run(args);
    // Standard output is buffered, so a write that fails, on a full disk for instance, may show
    // only when the buffer is flushed. Checking here, before the status is returned, keeps lost
    // output from passing as success; the throw is caught below and ends in kTrouble.
    if (std::fflush(stdout) != 0)
      throw cli::Trouble(std::string("standard output: ") + std::strerror(errno));
    return status;
  } catch (const cli::UsageError& e) {
    cli::message("zorbix " + name + ": " + e.what());
    cli::message(cli::tryHelp(name));
    return cli::kUsage;
  } catch (const cli::Trouble& e) {
    cli::message("zorbix " + name + ": " + e.what());
    return cli::kTrouble;
  } catch (const cli::Failure& e) {
    cli::message("zorbix " + name + ": " + e.what());
    return cli::kProblems;
  } catch (const RuntimeError& e) {
    // A RuntimeError may stand for either kind of failure, so isTrouble picks the status.
    cli::message("zorbix " + name + ": " + cli::describe(e));
    return cli::isTrouble(e) ? cli::kTrouble : cli::kProblems;
  } catch (const std::exception& e) {
    // Handlers are tried in order, so this general one stays last; placed earlier, it would take
    // any type above that derives from std::exception. It catches library errors such as
    // std::bad_alloc and reports them as trouble.
    cli::message("zorbix " + name + ": " + e.what());
    return cli::kTrouble;
  }
}

}  // namespace zx::cmd
