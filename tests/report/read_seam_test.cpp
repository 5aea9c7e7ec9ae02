// The report form, the drive's folder and the printer through the file seam: a read of the form
// or the folder that fails is the I/O error, a printer write that fails is the printer not
// ready, never a report or a listing cut short; reads and writes in small pieces change no report.
#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <set>

#include "runtime/console/console.h"
#include "runtime/console/printer.h"
#include "runtime/console/terminal.h"
#include "runtime/files/file_calls.h"
#include "runtime/report/listing.h"
#include "tests/support/fixture.h"
#include "tests/support/error_of.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// Breaks or shortens the calls on the files whose names end with one of `suffixes`, and on
// folders.
class Faults : public sys::FileCalls {
 public:
  explicit Faults(std::vector<std::string> suffixes) : suffixes_(std::move(suffixes)) {
    previous_ = sys::install(this);
  }
  ~Faults() override { sys::install(previous_); }
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  bool failReads = false, failFolders = false, failWrites = false;
  std::size_t most = std::numeric_limits<std::size_t>::max();  // bytes per read or write
  int calls = 0;  // reads, writes and folder reads that came through

  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::open(path, flags, mode);
    for (const std::string& s : suffixes_)
      if (fd >= 0 && std::string(path).ends_with(s)) mine_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    mine_.erase(fd);
    return FileCalls::close(fd);
  }
  ssize_t pread(int fd, void* data, size_t size, off_t at) override {
    if (!mine_.count(fd)) return FileCalls::pread(fd, data, size, at);
    ++calls;
    if (failReads) return errno = EIO, -1;
    return FileCalls::pread(fd, data, std::min(size, most), at);
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    if (!mine_.count(fd)) return FileCalls::write(fd, data, size);
    ++calls;
    if (failWrites) return errno = EIO, -1;
    return FileCalls::write(fd, data, std::min(size, most));
  }
  struct dirent* readdir(DIR* dir) override {
    ++calls;
    if (failFolders) return errno = EIO, nullptr;
    return FileCalls::readdir(dir);
  }

 private:
  std::vector<std::string> suffixes_;
  std::set<int> mine_;
  sys::FileCalls* previous_ = nullptr;
};

class ReadSeam : public TablesTest {
 protected:
  ScriptedTerminal term;
  std::unique_ptr<Printer> printer = std::make_unique<Printer>();
  std::unique_ptr<Console> console = std::make_unique<Console>(term, *printer);
  std::unique_ptr<Listing> listing = std::make_unique<Listing>(t, *console);

  void SetUp() override {
    fs::copy_file(fs::path(ZX_DATA_DIR) / "CCHRPORT.FRM", at("CCHRPORT.FRM"));
    makeNumbers({101, 102, 103});
  }
  // The console printing to PRINTER.TXT on drive C.
  void printToFile() {
    listing.reset();
    console.reset();
    printer = std::make_unique<Printer>(at("PRINTER.TXT").string(), "cp437");
    console = std::make_unique<Console>(term, *printer);
    listing = std::make_unique<Listing>(t, *console);
    console->setPrint(true);
  }
  std::vector<std::string> screenRows() const {
    std::vector<std::string> rows;
    rows.reserve(25);
    for (int r = 0; r < 25; ++r) rows.push_back(console->screen().rowText(r));
    return rows;
  }
};

TEST_F(ReadSeam, AFailedReadOfTheFormOrTheFolderIsTheIoError) {
  struct Case {
    const char* what;
    bool form;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"REPORT FORM", true, [&] { listing->reportForm("CCHRPORT", "H"); }},
      {"DIR", false, [&] { listing->dir(); }},
      {"a name found in any letter case", false, [&] { (void)t.file("cchrport.frm"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults faults({".FRM"});
    (c.form ? faults.failReads : faults.failFolders) = true;
    EXPECT_EQ(errorOf(c.run), kIoError);
    EXPECT_GT(faults.calls, 0);
  }
}

TEST_F(ReadSeam, ReadsAndWritesInSmallPiecesChangeNoReport) {
  printToFile();
  listing->reportForm("CCHRPORT", "H");
  const std::vector<std::string> shown = screenRows();
  printer->flush();
  const std::string printed = slurp(at("PRINTER.TXT"));
  ASSERT_FALSE(printed.empty());
  fs::remove(at("PRINTER.TXT"));
  {
    Faults faults({".FRM", "PRINTER.TXT"});
    faults.most = 7;
    printToFile();
    listing->reportForm("CCHRPORT", "H");
    printer->flush();
    EXPECT_GT(faults.calls, 100);
  }
  EXPECT_EQ(screenRows(), shown);
  EXPECT_EQ(slurp(at("PRINTER.TXT")), printed);
}

TEST_F(ReadSeam, AFailedPrinterWriteIsThePrinterNotReady) {
  Faults faults({"PRINTER.TXT"});
  faults.failWrites = true;
  printToFile();
  EXPECT_EQ(errorOf([&] {
              listing->reportForm("CCHRPORT", "H");
              printer->flush();
            }),
            kPrinterNotReady);
  EXPECT_GT(faults.calls, 0);
}

}  // namespace
}  // namespace zx::test
