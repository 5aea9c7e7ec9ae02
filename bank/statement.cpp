#include "bank/statement.h"

#include <map>
#include <algorithm>

#include "bank/bytes.h"
#include "bank/csv.h"
#include "bank/fingerprint.h"
#include "bank/ofx.h"
#include "bank/text.h"

namespace zx::bank {

[[noreturn]] void badInput(const std::string& file, const std::vector<std::string>& problems) {
  const std::size_t shown = std::min(problems.size(), kProblemsShown);
  for (std::size_t i = 0; i < shown; ++i) cli::message(problems[i]);
  if (problems.size() > shown)
    cli::message(file + ": and " + std::to_string(problems.size() - shown) + " more");
  throw cli::Failure(file + ": " + std::to_string(problems.size()) +
                     " problem(s) in the statement file; nothing written");
}

namespace {

// Items that share an id but are different transactions are told apart: each of them is known
// by the id and its fingerprint, so that the register's database keeps one row for each.
void separateSharedIds(Statement& st) {
  std::map<std::string, std::size_t> uses;
  for (const StatementItem& it : st.items) ++uses[it.id];
  Fingerprints fingerprint(st.account);
  for (StatementItem& it : st.items) {
    const std::string fp = fingerprint(it);
    if (uses[it.id] > 1) it.id += "~" + fp;
  }
}

bool looksLikeOfx(std::string_view text) {
  std::string head = lower(text.substr(0, 4096));
  return head.find("ofxheader") != std::string::npos || head.find("<ofx>") != std::string::npos ||
         head.find(":ofx>") != std::string::npos || head.find(":ofx ") != std::string::npos;
}

// A .DBF file's header: a version byte, a date, and a header and record length that the
// file's size agrees with.
bool looksLikeTable(std::string_view b) {
  if (b.size() < 65) return false;
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  const unsigned version = u8(0);
  if (version != 0x02 && version != 0x03 && version != 0x30 && version != 0x31 && version != 0x83 &&
      version != 0x8B && version != 0xF5)
    return false;
  if (u8(2) < 1 || u8(2) > 12 || u8(3) < 1 || u8(3) > 31) return false;
  const std::uint64_t records = u8(4) | u8(5) << 8 | u8(6) << 16 | std::uint64_t(u8(7)) << 24;
  const std::size_t header = u8(8) | u8(9) << 8, record = u8(10) | u8(11) << 8;
  return header >= 65 && record >= 1 && header + records * record <= b.size() + 1;
}

// The files users give by mistake, told by their first bytes: what they are, or "".
std::string wrongFile(std::string_view b) {
  if (b.starts_with("%PDF")) return "a PDF document";
  if (b.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return "an Excel (XLS) workbook";
  if (b.starts_with("PK\x03\x04")) return "a spreadsheet (XLSX) or other ZIP archive";
  if (b.substr(0, 4096).find('\0') != std::string_view::npos) return "binary data";
  return "";
}

}  // namespace

Statement readStatementText(std::string_view bytes, const std::string& name,
                            const ReadOptions& options) {
  if (looksLikeTable(bytes))
    badInput(name, {name + ": this is a register (a .DBF table), not a statement download: the "
                           "statement file comes second"});
  if (std::string what = wrongFile(bytes); !what.empty())
    badInput(name, {name + ": " + what +
                    ", not a statement download: save it from the bank as "
                    "OFX, QFX or CSV"});
  std::vector<std::string> warnings;
  std::string text = asUtf8(bytes, name, warnings);
  if (looksLikeOfx(text)) {
    if (!options.columns.empty()) throw cli::UsageError("--columns is for CSV statements");
    if (!options.dateOrder.empty()) throw cli::UsageError("--date-order is for CSV statements");
    Statement st = readOfx(text, name, options, std::move(warnings));
    separateSharedIds(st);
    return st;
  }
  return readCsv(text, name, options, std::move(warnings));
}

Statement readStatement(const std::filesystem::path& path, const ReadOptions& options) {
  return readStatementText(statementBytes(path), path.string(), options);
}

}  // namespace zx::bank
