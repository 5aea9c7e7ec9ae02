/*
 * Turns the tables' records and file details into text lines and writes them to the console. For a
 * record listing, the scan calls back for each record, and the line is built whole before anything
 * is written, so that its height in rows can be announced first. The directory takes its data in
 * one call, then writes a line per file and the closing sums. A new line is started before each
 * text, not after it, so the console is left at the end of the last one.
 */
#include "runtime/report/listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/core/date.h"
#include "runtime/files/dbf.h"
#include "runtime/core/value.h"

namespace zx {

namespace {

// Right-aligned in `width` columns; a longer text is kept whole.
std::string alignRight(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// `fields`: room for the record's fields, kept from line to line.
std::string recordLine(const Tables& t, std::vector<Tables::StoredField>& fields) {
  const std::int64_t recno = t.recno();
  // Seven columns hold numbers up to 9999999. Record 10000000 gets ten, two blanks and eight
  // digits, so its fields start three columns further right.
  std::string line = alignRight(std::to_string(recno), recno > 9999999 ? 10 : 7);
  line += ' ';
  line += t.deleted() ? '*' : ' ';
  t.storedFields(fields);
  for (const Tables::StoredField& f : fields) {
    if (f.type == 'L')
      line += dbf::parseLogical(f.text) ? ".T." : ".F.";
    else if (f.type == 'D')
      line += dateFromStored(f.text).dtoc();
    else
      line += f.text;
    line += ' ';
  }
  return line;
}

// A name longer than its column keeps the columns in place: its first 11 characters and a "~"
// that marks the cut.
std::string dirName(const std::string& name) {
  constexpr std::size_t kShown = 12;
  // A name of 12 characters stays whole and one of 13 becomes 11 and the mark, so the padding to
  // 13 in dirLine() leaves at least one blank.
  return name.size() <= kShown ? name : name.substr(0, kShown - 1) + "~";
}

std::string dirLine(const TableFile& file) {
  std::string line = padRight(dirName(file.name), 13);
  switch (file.state) {
    case TableFile::kCannotOpen:
      return line + "      can not open          ";
    case TableFile::kNotReadable:
      return line + "      not readable          ";
    case TableFile::kRead:
      break;
  }
  // Month 0 stands for no date, and blanks around the slashes fill its place.
  std::string date = file.month ? mmddyy(file.month, file.day, file.year) : "  /  /  ";
  return line + alignRight(std::to_string(file.records), 13) + "     " + date + "  " +
         alignRight(std::to_string(file.size), 10);
}

}  // namespace

void Listing::list(Scope scope, const Condition& cond,
                   const std::function<void(int rows)>& beforeLine) {
  std::vector<Tables::StoredField> fields;
  tables_.scan(scope, cond, [&] {
    const std::string line = recordLine(tables_, fields);
    // Rounds up: on 80 columns, 80 characters take one row and 81 take two. The blank after the
    // last field counts too.
    if (beforeLine) beforeLine(std::max(1, int((line.size() + Screen::kCols - 1) / Screen::kCols)));
    console_.newLine();
    console_.outCarried(line);
  });
}

void Listing::dir() {
  const DriveTables drive = tables_.tableFiles();
  console_.newLine();
  console_.out("Database Files    # Records    Last Update     Size");
  std::uint64_t total = 0;
  for (const TableFile& file : drive.files) {
    // Added whatever the file's state, even when its line shows no size.
    total += file.size;
    console_.newLine();
    console_.out(dirLine(file));
  }
  console_.newLine();
  if (drive.files.empty()) {
    console_.out("None");
  } else {
    console_.newLine();
    console_.out(alignRight(std::to_string(total), 7) + " bytes in" +
                 alignRight(std::to_string(drive.files.size()), 7) + " files.");
  }
  console_.newLine();
  console_.out(std::to_string(drive.freeBytes) + " bytes remaining on drive.");
}

}  // namespace zx
