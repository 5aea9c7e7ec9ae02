// The statement readers on files written to a temporary folder: the statement read, or the
// failure with what went to standard error; a memory of choices that is a map; OFX files built
// from their pieces.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "bank/statement.h"

namespace zx::bank {

namespace fs = std::filesystem;

// Stands for the memory kept between runs: a test hands the same object to several reads through
// ReadOptions::memory, which holds a pointer, so it must outlive them. The map is public for tests
// to look into.
class FakeMemory : public StatementMemory {
 public:
  std::optional<std::string> recall(std::string_view topic, std::string_view key) override {
    auto f = kept.find({std::string(topic), std::string(key)});
    if (f == kept.end()) return std::nullopt;
    return f->second;
  }
  void remember(std::string_view topic, std::string_view key, std::string_view value) override {
    // A later choice under the same topic and key replaces the earlier one.
    kept[{std::string(topic), std::string(key)}] = std::string(value);
  }
  std::map<std::pair<std::string, std::string>, std::string> kept;
};

// Success is told by `st`, not by an empty `err`: a read that succeeds may still have written to
// standard error.
struct Read {
  std::optional<Statement> st;
  std::string err;  // standard error, and the failure's message
};

class StatementReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running at the same time in separate processes out of
    // each other's folder. Leftovers under the same name are removed first.
    dir_ = fs::temp_directory_path() /
           ("zx_reader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the path is used. Binary mode keeps line ends as given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  Read read(const fs::path& path, const ReadOptions& options = {}) {
    Read r;
    ::testing::internal::CaptureStderr();
    // The exception is caught here so that the capture begun above is ended on failure too. The
    // captured text comes first in `err`, the exception's message after it.
    try {
      r.st = readStatement(path, options);
    } catch (const std::exception& e) {
      r.err = e.what();
    }
    r.err = ::testing::internal::GetCapturedStderr() + r.err;
    return r;
  }
  Read read(const std::string& name, const std::string& text, const ReadOptions& options = {}) {
    return read(write(name, text), options);
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }

  fs::path dir_;
};

inline const cli::Day kNov5 = cli::dayNumber(2024, 11, 5);

// Leaves OFX and BANKMSGSRSV1 open: ofx() closes them, and a test that appends its own text has to
// do so itself.
inline std::string ofxHeader() {
  return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
         "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20241130"
         "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n";
}

// One statement of account `id` holding `transactions` (SGML elements).
inline std::string ofxStatement(const std::string& id, const std::string& transactions,
                                const std::string& balance = "100.00",
                                const std::string& extra = "") {
  // The period is November 2024 whatever the transactions' dates are. `extra` goes in after the
  // balance, still inside the statement, which is where the pending list is placed.
  return "<STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>USD"
         "<BANKACCTFROM><BANKID>121000248<ACCTID>" +
         id + "<ACCTTYPE>" + (id.ends_with("99") ? "SAVINGS" : "CHECKING") +
         "</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20241101<DTEND>20241130\n" + transactions +
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>" + balance + "<DTASOF>20241130</LEDGERBAL>\n" +
         extra + "</STMTRS></STMTTRNRS>\n";
}

inline std::string txn(const std::string& fitid, const std::string& date, const std::string& amount,
                       const std::string& name) {
  // The type is DEBIT even for a positive amount; the sign of `amount` tells the direction.
  return "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" + date + "<TRNAMT>" + amount + "<FITID>" + fitid +
         "<NAME>" + name + "</STMTTRN>\n";
}

inline std::string ofx(const std::string& statements) {
  return ofxHeader() + statements + "</BANKMSGSRSV1></OFX>\n";
}

}  // namespace zx::bank
