// What the companion commands share: their arguments, their messages, the register read record
// by record through the table file layer, dates and text in UTF-8. No console here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dbf.h"
#include "runtime/errors.h"

namespace zx::cli {

// Exit statuses, as grep, diff and cmp have them.
inline constexpr int kOk = 0;        // done, nothing found
inline constexpr int kProblems = 1;  // problems found in the data
inline constexpr int kUsage = 2;     // trouble: a wrong command line, a file, a write error
inline constexpr int kTrouble = 2;

// A wrong command line: the message, then the command's usage, status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Problems found in the data (a damaged register, a statement that is not one): the message,
// status 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Trouble that is not the data's: a file that cannot be opened or read, a register another
// program holds, a write that failed. The message, status 2.
struct Trouble : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True for the runtime errors that say a file could not be reached, read or written (trouble),
// false for those that say what a file holds is wrong (problems in the data).
bool isTrouble(const RuntimeError& e);
// The runtime error goes on as itself, its number kept: the command's caller reports it (as
// describe() words it) with the status isTrouble() gives.
[[noreturn]] inline void rethrow(const RuntimeError& e) {
  throw e;
}

// The options in the GNU style (getopt_long): "--name", "--name VALUE", "--name=VALUE", a
// unique abbreviation of a name; "--" ends the options; everything else is a positional
// argument, wherever it stands. Unknown options, missing or unwanted values are UsageErrors.
class Args {
 public:
  // `flags`: options without a value; `valued`: options that take one.
  Args(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
       const std::vector<std::string>& valued);
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(std::string_view name) const { return options_.count(std::string(name)) > 0; }
  std::optional<std::string> value(std::string_view name) const;
  // A whole number of at least `min`; UsageError otherwise.
  std::optional<long> number(std::string_view name, long min) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

// Where ERROR.TXT is looked for: set once from the program's path.
void setErrorText(const std::filesystem::path& errorText);
// A runtime error as one line: "NAME: message" (the message from ERROR.TXT).
std::string describe(const RuntimeError& e);

// Buffered standard output; written in large pieces, flushed at the end of a command. A write
// error (full disk, closed pipe) is Trouble.
class Out {
 public:
  Out();
  ~Out();
  void add(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  // For writers that write through a pointer: room for at least `n` bytes at the end (what
  // was added before may be flushed first); `used` then says where the writing stopped.
  char* room(std::size_t n) {
    if (size_ + n > cap_) grow(n);
    return data_.get() + size_;
  }
  void used(const char* end) { size_ = std::size_t(end - data_.get()); }
  void maybeFlush() {
    if (size_ >= kFlushAt) flush();
  }
  void flush();

 private:
  static constexpr std::size_t kFlushAt = 1u << 16;
  void grow(std::size_t n);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, cap_ = 0;
};

// A message line on standard error.
void message(std::string_view line);
// Text on standard output, written at once; a write error is Trouble.
void print(std::string_view text);

// The program's data folder (the template, the report form): set once from the program's path.
void setDataFolder(const std::filesystem::path& folder);
const std::filesystem::path& dataFolder();

// Code page 437 text as UTF-8, trailing and leading blanks removed.
std::string utf8(std::string_view cp437);
void appendUtf8(std::string& out, std::string_view cp437);
// The same written at `p`, at most three bytes for each byte of `cp437`; returns the end.
char* putUtf8(char* p, std::string_view cp437);

// A calendar day as a count of days from 1970-01-01.
using Day = std::int64_t;
Day dayNumber(int year, int month, int day);
void civil(Day d, int& year, int& month, int& day);
bool validDate(int year, int month, int day);
// The full year of a two-digit one, by the runtime's one century rule (fullYear in
// runtime/date.h) from today's year.
int century(int yy);
// The register's "mm/dd/yy" text; nullopt when it is not a date.
std::optional<Day> registerDate(std::string_view text);
bool isRegisterDate(std::string_view text);
// "2024-11-05".
std::string isoDate(Day d);
void appendIsoDate(std::string& out, Day d);
// "11/05/2024".
std::string usDate(Day d);
void appendUsDate(std::string& out, Day d);

// Amounts in cents as "-45.10".
std::string money(std::int64_t cents);
void appendMoney(std::string& out, std::int64_t cents);

// A stored numeric field in units of 10^-decimals; nullopt when it is not a number. Reads as
// dbf::parseNumber does.
std::optional<std::int64_t> storedNumber(std::string_view stored, int decimals);

// One register record as stored.
struct Record {
  std::uint32_t recno = 0;
  char mark = ' ';                    // deletion flag
  std::optional<std::int64_t> no;     // nullopt: NO is not a number
  std::optional<std::int64_t> cents;  // nullopt: AMT is not a number
  std::string_view cto, date, memo;   // as stored (code page 437, blank padded)
  bool can = false;
  bool isDeposit() const { return no && *no == 0; }
  bool isCheck() const { return no && *no > 0; }
  bool isCheckOrCharge() const { return no && *no != 0; }
};

// A register named by its path, read in chunks: memory does not grow with its size.
class Register {
 public:
  // `lock`: for writers, refused while the console program has the register open. A file that
  // is not a table, or has not the register's fields, is a Failure naming the path.
  Register(const std::filesystem::path& path, bool lock);
  const dbf::Table& table() const { return *table_; }
  dbf::Table& table() { return *table_; }
  std::string name() const { return path_.string(); }
  // Every record in file order.
  void forEach(const std::function<void(const Record&)>& fn) const;
  // The field offsets of the register fields (for the writers).
  const dbf::Field& field(std::string_view name) const;

 private:
  // Fills every member of `r` (one Record serves the whole pass).
  void decode(std::uint32_t recno, const char* bytes, Record& r) const;
  std::filesystem::path path_;
  std::unique_ptr<dbf::Table> table_;
  const dbf::Field *no_, *cto_, *amt_, *date_, *memo_, *can_;
};

}  // namespace zx::cli
