// The runtime error: a three-digit number and the name at fault. Every failing runtime
// operation throws it; app/ shows it (showRuntimeError) and ends the program with status 1.
// QUIT is an exception too, so that every exit unwinds, closes the files and restores the
// terminal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zx {

// The numbers of ERROR.TXT (data/ERROR.TXT holds one "NNN text" line for each).
enum ErrorNumber : int {
  kFileNotFound = 1,        // file does not exist
  kRecordOutOfRange = 5,    // GOTO outside 1..RECCOUNT()
  kNotATable = 15,          // not a valid table file
  kTableDamaged = 16,       // table header or records damaged
  kNoTableInUse = 52,       // an operation needs an open table
  kFieldNotFound = 48,      // no such field
  kValueTooWide = 39,       // a value does not fit its field
  kDriveNotReady = 29,      // drive letter without a directory
  kCannotCreate = 56,       // file cannot be created or written
  kDiskFull = 57,           // no space left / file size limit
  kReadOnly = 58,           // file or directory is read-only
  kFileInUse = 3,           // the file is open in another copy of the program
  kBadFileName = 7,         // not a valid file name
  kIndexDamaged = 114,      // index file damaged
  kNotAnIndex = 19,         // not a valid index file
  kFormDamaged = 115,       // report form file damaged
  kPrinterNotReady = 126,   // printer not ready
  kSyntax = 10,             // syntax error in an expression
  kCopyOntoOpenTable = 59,  // COPY TO the table that is open
  kFileRemoved = 60,        // the open file was removed or replaced
  kIoError = 61,            // any other input/output failure
  kOutsideDrive = 62,       // the name leads (through links) out of the drive's folder
  kOnlyRead = 63,           // a write to a file the program only reads (a template)
  kNoTerminal = 64,         // no terminal to run on, or one of an unknown type
  kNumericOverflow = 65,    // a number beyond the 64-bit range of the numbers
  kDivisionByZero = 66,     // a division by zero
  kPermissionDenied = 67,   // the system does not let the program read the file
};

// An error number as it is written everywhere, on the screen and on standard error ("056").
inline std::string threeDigits(int number) {
  std::string digits = std::to_string(number % 1000);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, std::string name)
      : std::runtime_error("ERROR " + threeDigits(number) + " ---> " + name),
        number_(number),
        name_(std::move(name)) {}
  int number() const { return number_; }
  const std::string& name() const { return name_; }

 private:
  int number_;
  std::string name_;
};

// Thrown by QUIT (and by Y to the terminate question); carries the exit status.
struct Quit {
  int status = 0;
};

class Console;

// The message of `number` from the ERROR.TXT at `errorTextPath`, or empty when the file or
// the line is missing.
std::string errorMessage(std::string_view errorTextPath, int number);

// Writes "ERROR " + the three-digit number, the message (or "@@@@ File : ERROR.TXT or message
// not found"), "---> " + the name at fault, and waits for a key.
void showRuntimeError(Console& console, const RuntimeError& error, std::string_view errorTextPath);

}  // namespace zx
