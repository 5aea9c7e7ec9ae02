// Scenario support: a Runtime on the scripted terminal over a temporary drive C that holds the
// program's data files (CHKSHELL.DBF, CCHRPORT.FRM), with registers made and read back record
// by record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace zx::test {

// One register record as the tests write and check it.
struct Rec {
  std::int64_t no = 0;
  std::string cto;           // without the padding
  std::string amt = "0.00";  // the number's plain text, e.g. "12.50", "-3.00"
  std::string date;          // "mm/dd/yy" or ""
  std::string memo;
  bool can = false;
  friend bool operator==(const Rec&, const Rec&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rec& r);

// A deposit as deposit entry writes it.
Rec deposit(std::string amt, std::string date = "", std::string memo = "", bool can = false);
// A check as check entry writes it.
Rec check(std::int64_t no, std::string cto, std::string amt, std::string date = "",
          std::string memo = "", bool can = false);

class Harness {
 public:
  // `extraDrives`: further letters mapped to temporary directories of their own.
  explicit Harness(std::string_view extraDrives = "");
  ~Harness();

  std::filesystem::path drive(char letter = 'C') const;
  // The printer writes to this file (in drive C's directory), "" when none was asked for.
  // `charset` as ZORBIX_PRINTER_CHARSET gives it ("": UTF-8, for a file).
  void usePrinterFile(const std::string& fileName = "PRINTER.TXT", const std::string& charset = "");
  void noPrinter();
  // The program's data folder, where the template and the report form a drive lacks are read
  // (none unless set).
  void useDataFolder(const std::filesystem::path& folder);

  // Keys for the script.
  void type(std::string_view text) { term.type(text); }
  void press(int k) { term.press(k); }
  void enter() { term.press(key::kEnter); }

  // Writes a register of the template's structure holding `records`, as file `name` on drive C
  // (or the drive letter given in `name`).
  void makeRegister(std::string_view name, const std::vector<Rec>& records);
  std::vector<Rec> readRegister(std::string_view name);

  enum class End { kReturned, kExhausted, kQuit, kError };
  // Runs `body` until it returns, the script runs out, QUIT, or a runtime error.
  End run(const std::function<void(Runtime&)>& body);
  // Sets DBF, opens the register (USE) and keeps it locked as start-up and the menu leave it,
  // and runs the module.
  End runModule(const Module& module, std::string_view dbf = "CHECKS");
  int quitStatus() const { return quitStatus_; }
  const std::optional<RuntimeError>& error() const { return error_; }

  // The screen as the user sees it now, and at the n-th wait for a key (0-based).
  const Screen& screen() const { return term.current(); }
  const Screen& waitScreen(std::size_t n) const { return term.waits().at(n); }
  std::size_t waits() const { return term.waits().size(); }
  std::string row(int r) const { return screen().rowText(r); }
  std::string text(int r, int c, int n) const { return screen().text(r, c, n); }
  // Index of the first wait whose screen shows `text` anywhere, or -1.
  int findWait(std::string_view text) const;

  ScriptedTerminal term;
  std::unique_ptr<Runtime> rt;

 private:
  std::filesystem::path root_;
  std::map<char, std::filesystem::path> drives_;
  std::filesystem::path dataFolder_;
  int quitStatus_ = -1;
  std::optional<RuntimeError> error_;
  void rebuild(const std::string& printer, const std::string& charset = "");
};

}  // namespace zx::test
