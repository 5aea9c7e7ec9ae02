// The statement file's bytes: its character set, and the files refused before they are parsed.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "bank/text.h"
#include "runtime/files/file_calls.h"
#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

TEST_F(StatementReader, Windows1252IsReadAsSuchAndControlCharactersAreShown) {
  // The bytes E9 and FC as they stand here form no valid UTF-8, so the text has to be taken as
  // Windows-1252, where they are é and ü. One warning covers the whole file.
  Read r = read("s.csv",
                "Date,Description,Amount\n"
                "2024-11-05,Caf\xe9 M\xfcller,-4.50\n"
                "2024-11-06,\"EVIL\x1b]0;owned\x07\",-1.00\n");
  ASSERT_TRUE(r.st) << r.err;
  EXPECT_EQ(r.st->items[0].description, "Caf\u00e9 M\u00fcller");
  const std::string& evil = r.st->items[1].description;
  EXPECT_EQ(evil.find('\x1b'), std::string::npos);
  EXPECT_EQ(evil.find('\x07'), std::string::npos);
  EXPECT_EQ(evil, "EVIL\u2190]0;owned\u2022");  // as the PC shows ESC and BEL
  ASSERT_EQ(r.st->warnings.size(), 1u);
  EXPECT_NE(r.st->warnings[0].find("Windows-1252"), std::string::npos);
  // The literal is split because a hex escape takes in every hex digit after it, so in one piece
  // the 2 would be swallowed. C2 9B is U+009B in UTF-8, and one replacement character stands for
  // both bytes.
  EXPECT_EQ(visibleText("a\xc2\x9b"
                        "2Jb"),
            "a\uFFFD2Jb");  // the C1 control CSI
}

TEST_F(StatementReader, OnlyARegularFileWithinTheBoundsIsRead) {
  const fs::path fifo = dir_ / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Read f = read(fifo);  // no writer: a blocking open would wait for ever
  EXPECT_FALSE(f.st);
  EXPECT_NE(f.err.find("not a regular file"), std::string::npos) << f.err;
  // This device has no end to read to, so the refusal has to rest on the file's type.
  Read zero = read(fs::path("/dev/zero"));
  EXPECT_FALSE(zero.st);
  EXPECT_NE(zero.err.find("not a regular file"), std::string::npos) << zero.err;

  const fs::path big = write("big.csv", "Date,Amount\n");
  fs::resize_file(big, kStatementMaxBytes + 1);
  Read b = read(big);
  EXPECT_FALSE(b.st);
  EXPECT_NE(b.err.find("larger than 16 MiB"), std::string::npos) << b.err;

  std::string deep;
  // With the bound at 64 this opens A0 to A64, 65 tags, and closes none of them.
  for (std::size_t i = 0; i < kOfxMaxDepth + 1; ++i) deep += "<A" + std::to_string(i) + ">";
  Read nested = read("deep.ofx", ofxHeader() + deep);
  EXPECT_FALSE(nested.st);
  EXPECT_NE(nested.err.find("nested deeper than 64"), std::string::npos) << nested.err;

  std::string many;
  // The <= makes one transaction more than the bound: 0 to 100000 is 100,001 of them.
  for (std::size_t i = 0; i <= kStatementMaxItems; ++i)
    many += "<STMTTRN><TRNAMT>-1<DTPOSTED>20241105</STMTTRN>";
  Read lots = read("many.ofx", ofx(ofxStatement("2", many)));
  EXPECT_FALSE(lots.st);
  EXPECT_NE(lots.err.find("more than 100000 transactions"), std::string::npos) << lots.err;
}

// The statement file's reads through the file seam: failed, or a few bytes at a time.
class StatementReads : public sys::FileCalls {
 public:
  // install hands back the calls that were in place and the destructor restores them, so nested
  // doubles must end in the reverse order of their making.
  explicit StatementReads(std::size_t most) : most_(most) { previous_ = sys::install(this); }
  ~StatementReads() override { sys::install(previous_); }
  StatementReads(const StatementReads&) = delete;
  StatementReads& operator=(const StatementReads&) = delete;
  int reads = 0;
  // A most_ of 0 fails the call with EIO: the comma expression sets errno, then yields -1. Any
  // other value caps the size, so the caller has to loop to get the whole file.
  ssize_t pread(int fd, void* data, size_t size, off_t at) override {
    ++reads;
    if (most_ == 0) return errno = EIO, -1;
    return FileCalls::pread(fd, data, std::min(size, most_), at);
  }

 private:
  std::size_t most_;
  sys::FileCalls* previous_ = nullptr;
};

TEST_F(StatementReader, AFailedReadIsTroubleAndShortReadsChangeNothing) {
  const fs::path file = write("s.csv",
                              "Date,Description,Amount\n2024-11-05,GROCER,-4.50\n"
                              "2024-11-06,RENT,-800.00\n");
  const Read whole = read(file);
  ASSERT_TRUE(whole.st) << whole.err;
  {
    const StatementReads shortReads(3);
    const Read r = read(file);
    ASSERT_TRUE(r.st) << r.err;
    EXPECT_EQ(r.st->items.size(), whole.st->items.size());
    EXPECT_EQ(r.st->items[1].description, whole.st->items[1].description);
    // The file is 72 bytes, three lines of 24, so reads of at most 3 bytes take at least 24 calls.
    // More than 20 shows that the reads went through the double.
    EXPECT_GT(shortReads.reads, 20);
  }
  const StatementReads failing(0);
  const Read r = read(file);
  EXPECT_FALSE(r.st);
  EXPECT_NE(r.err.find("s.csv: cannot be read"), std::string::npos) << r.err;
  EXPECT_GT(failing.reads, 0);
}

}  // namespace
}  // namespace zx::bank
