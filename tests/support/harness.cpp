/*
 * Gives each scenario a world of its own: a temporary directory with one subdirectory per drive
 * letter, and a runtime over it. A change of printer or data folder replaces that runtime, so
 * references taken from the old one end there, while the terminal and the files stay. Registers
 * are written and read back through the runtime's own tables, and a run turns the ways a body can
 * end into a value to check.
 */
#include "tests/support/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "register/register.h"

namespace zx::test {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{" << r.no << ", \"" << r.cto << "\", " << r.amt << ", \"" << r.date << "\", \""
            << r.memo << "\", " << (r.can ? ".T." : ".F.") << "}";
}

Rec deposit(std::string amt, std::string date, std::string memo, bool can) {
  // The marker is trimmed because readRegister() trims CTO; with its padding the two records would
  // never compare equal.
  return Rec{0,  trimRight(reg::kDepositMarker), std::move(amt), std::move(date), std::move(memo),
             can};
}

Rec check(std::int64_t no, std::string cto, std::string amt, std::string date, std::string memo,
          bool can) {
  return Rec{no, std::move(cto), std::move(amt), std::move(date), std::move(memo), can};
}

namespace {

fs::path makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp() writes the final name over the X's in place, so the string must be writable and
  // afterwards holds the real path. An empty TMPDIR counts as unset.
  std::string tmpl = (fs::path(base && *base ? base : "/tmp") / "zxtest-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary directory");
  return tmpl;
}

Decimal number(const std::string& text) {
  std::optional<Decimal> d = Decimal::parse(text);
  if (!d) throw std::invalid_argument("not a number: " + text);
  return *d;
}

}  // namespace

Harness::Harness(std::string_view extraDrives) : root_(makeTempDir()) {
  // C comes first, so it is there whatever the caller asks for; a repeated letter is skipped: "bc"
  // gives "CBC" and two directories.
  std::string letters = "C" + upper(extraDrives);
  for (char letter : letters) {
    if (drives_.count(letter)) continue;
    fs::path dir = root_ / std::string(1, letter);
    fs::create_directories(dir);
    drives_[letter] = dir;
  }
  for (const char* name : {"CHKSHELL.DBF", "CCHRPORT.FRM"}) {
    fs::path from = fs::path(ZX_DATA_DIR) / name;
    if (fs::exists(from)) fs::copy_file(from, drives_['C'] / name);
  }
  rebuild("");
}

Harness::~Harness() {
  // The runtime ends before its directories are removed. The error_code form keeps a failed
  // removal from throwing out of the destructor.
  rt.reset();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path Harness::drive(char letter) const {
  return drives_.at(upper(std::string(1, letter))[0]);
}

void Harness::usePrinterFile(const std::string& fileName, const std::string& charset) {
  rebuild((drive('C') / fileName).string(), charset);
}

void Harness::useDataFolder(const fs::path& folder) {
  dataFolder_ = folder;
  const std::string printer = rt->options.printer;  // rebuild() ends the runtime that holds it
  rebuild(printer);
}

void Harness::noPrinter() {
  rebuild("");
}

void Harness::rebuild(const std::string& printer, const std::string& charset) {
  // The old runtime is gone before the new one starts on the same terminal and drives.
  rt.reset();
  RuntimeOptions options;
  options.drives = drives_;
  options.printer = printer;
  options.printerCharset = charset;
  options.errorText = ZX_ERROR_TXT;
  options.dataFolder = dataFolder_;
  rt = std::make_unique<Runtime>(term, std::move(options));
  reg::useProgramFiles(rt->tables, rt->options.dataFolder);
}

void Harness::makeRegister(std::string_view name, const std::vector<Rec>& records) {
  Tables& t = rt->tables;
  // The copy of CHKSHELL gives the new register its structure; appendBlank() then makes each new
  // record the current one, which replace() fills.
  t.use("CHKSHELL");
  t.copyTo(name);
  t.use(name);
  for (const Rec& r : records) {
    t.appendBlank();
    t.replace({{"NO", Decimal::integer(r.no, 6)},
               {"CTO", r.cto},
               {"AMT", number(r.amt)},
               {"DATE", r.date},
               {"MEMO", r.memo},
               {"CAN", r.can}});
  }
  t.close();
}

std::vector<Rec> Harness::readRegister(std::string_view name) {
  Tables& t = rt->tables;
  t.use(name);
  std::vector<Rec> out;
  for (t.goTop(); !t.eof(); t.skip()) {
    Decimal no = t.number("NO");
    // With no decimals left, the units are the check number itself. Texts lose their padding so
    // that they compare equal to a Rec written by hand.
    out.push_back(Rec{no.withFormat({.width = no.width(), .decimals = 0}).units(),
                      trimRight(t.text("CTO")), t.number("AMT").plain(), trimRight(t.text("DATE")),
                      trimRight(t.text("MEMO")), t.logical("CAN")});
  }
  t.close();
  return out;
}

// Each ending sets only its own field, so a status or error from an earlier run remains: go by the
// returned End first. Other exceptions pass through to the test.
Harness::End Harness::run(const std::function<void(Runtime&)>& body) {
  End end = End::kReturned;
  try {
    body(*rt);
  } catch (const Quit& q) {
    quitStatus_ = q.status;
    end = End::kQuit;
  } catch (const RuntimeError& e) {
    error_ = e;
    end = End::kError;
  } catch (const ScriptExhausted&) {
    end = End::kExhausted;
  }
  rt->console.refresh();
  return end;
}

Harness::End Harness::runModule(const Module& module, std::string_view dbf) {
  return run([&](Runtime& r) {
    // Opening happens inside run(), so a register that cannot be opened gives kError just as a
    // failing module does.
    r.DBF = std::string(dbf);
    r.tables.use(r.DBF);
    r.tables.keepLock();
    module(r);
  });
}

int Harness::findWait(std::string_view text) const {
  const auto& w = term.waits();
  // Rows are searched one at a time, so text that runs over a row's end is not found.
  for (std::size_t i = 0; i < w.size(); ++i)
    for (int r = 0; r < Screen::kRows; ++r)
      if (w[i].rowText(r).find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace zx::test
