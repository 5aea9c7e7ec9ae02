// The report of a statement run: what each item is, what --add would append, what stays
// outstanding, and the reconciliation.
#pragma once

#include <string>
#include <vector>

#include "app/cli.h"
#include "app/cli_output.h"
#include "bank/apply.h"
#include "bank/matcher.h"
#include "bank/scan.h"
#include "bank/statement.h"

namespace zx::bank {

// "\nTITLE (N):\nBODY"
std::string section(const std::string& title, std::size_t n, const std::string& body);
// The items by what they are: matched, reversed, other amounts, already cleared, missing, pending.
void reportItems(const Statement& st, const Clearing& cl, const std::vector<Candidate>& cands,
                 cli::Out& out);
// The register's second pass: what stays outstanding once `w` is written, and the
// reconciliation with the statement's ending balance. It decodes no canceled record.
void reportOutstanding(const cli::Register& reg, const Statement& st, const Clearing& cl,
                       const Scan& scan, const Writes& w, cli::Out& out);
// The statement's period and ending balance with its date, where the file gives them.
void reportHeading(const Statement& st, cli::Out& out);

}  // namespace zx::bank
