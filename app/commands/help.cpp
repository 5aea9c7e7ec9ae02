// `zorbix help [COMMAND]`, the usage texts, and the dispatch of `zorbix <command>`.
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/cli.h"
#include "app/commands/commands.h"

namespace zx::cmd {

namespace {

struct Command {
  const char* name;
  int (*run)(const Arguments&);
  const char* summary;
  const char* usage;
};

const Command kCommands[] = {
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
     "                    date=Date,debit=Out,credit=In,check=Check No,description=Payee\n"
     "  --balance AMOUNT  the statement's ending balance, when the file does not carry it\n"
     "  --date-order O    how the CSV's dates are written, when every date fits two orders\n"
     "  --account ID      the account to read from a file holding several (or its last digits)\n"
     "  --add             with --apply: append the items not in the register, canceled\n"
     "  --number-from N   the first number for the charges --add appends\n"
     "  --memo K          the memo of an added charge whose payee has none (default B)\n"
     "  --review          with --apply: ask y/n/a/q on the terminal before each write\n"
     "The items --apply used are kept in NAME.ZXS (SQLite) beside the register NAME.DBF.\n"},
    {"export", exportRegister, "write the register as CSV, QIF or a ledger journal",
     "usage: zorbix export REGISTER [--format csv|qif|ledger] [--account NAME] [--raw-text]\n"
     "Writes every record of the register to standard output, amounts signed from the\n"
     "account's view (checks and charges negative, deposits positive). Dates mm/dd/yy are read\n"
     "with the years 00-68 as 2000-2068 and 69-99 as 1969-1999; a record whose date does not\n"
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
    {"verify", verify, "check the register and its index files; never writes",
     "usage: zorbix verify REGISTER\n"
     "Checks the header, the field descriptors, the record count against the file's size, the\n"
     "end marker, every field of every record against its type, the deletion flags, and the\n"
     "index files beside the register (its check-number index and MEMONDX.NDX): their structure\n"
     "and their agreement with the table. One line per problem; status 0 when clean.\n"},
};

const Command* find(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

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
    s += "  " + name + std::string(12 - name.size(), ' ') + c.summary + "\n";
  }
  s += "\nEach command's options: zorbix help COMMAND, or zorbix COMMAND --help.\n";
  s += "Exit status: 0 done, 1 problems found or failure, 2 wrong command line.\n";
  return s;
}

int help(const Arguments& args) {
  std::string text = overview();
  if (!args.empty()) {
    text = usage(args[0]);
    if (text.empty()) {
      cli::message("zorbix: no command " + args[0]);
      std::fputs(overview().c_str(), stderr);
      return cli::kUsage;
    }
  }
  std::fputs(text.c_str(), stdout);
  return cli::kOk;
}

int dispatch(int argc, char** argv) {
  std::string name = argv[1];
  Arguments args(argv + 2, argv + argc);
  if (name == "help" || name == "--help" || name == "-h") return help(args);
  const Command* c = find(name);
  if (!c) {
    cli::message("zorbix: no command " + name + " (zorbix help lists them)");
    return cli::kUsage;
  }
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(c->usage, stdout);
      return cli::kOk;
    }
  try {
    return c->run(args);
  } catch (const cli::UsageError& e) {
    cli::message(std::string("zorbix ") + c->name + ": " + e.what());
    std::fputs(c->usage, stderr);
    return cli::kUsage;
  } catch (const cli::Failure& e) {
    cli::message(std::string("zorbix ") + c->name + ": " + e.what());
    return cli::kProblems;
  } catch (const RuntimeError& e) {
    cli::message(std::string("zorbix ") + c->name + ": " + cli::describe(e));
    return cli::kProblems;
  } catch (const std::exception& e) {
    cli::message(std::string("zorbix ") + c->name + ": " + e.what());
    return cli::kProblems;
  }
}

}  // namespace zx::cmd
