#include "bank/statement.h"

#include <map>

#include "bank/bytes.h"
#include "bank/csv.h"
#include "bank/fingerprint.h"
#include "bank/ofx.h"
#include "bank/text.h"

namespace zx::bank {

[[noreturn]] void badInput(const std::string& file, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) cli::message(p);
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
  return head.find("ofxheader") != std::string::npos || head.find("<ofx>") != std::string::npos;
}

}  // namespace

Statement readStatementText(std::string_view bytes, const std::string& name,
                            const ReadOptions& options) {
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
