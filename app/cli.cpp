/*
 * Opens a check register, looks up its fields once, and turns stored record bytes into numbers and
 * text views. The constructor must find all six fields before anything is decoded; decode then
 * works from the cached field pointers and number readers. Amounts come out in whole cents
 * whatever decimals the table declares, and one that does not fit that form ends in a Failure
 * naming the record, not in a rounded value.
 */
#include "app/cli.h"

#include <cstring>

#include "register/register.h"
#include "runtime/core/ascii.h"

namespace zx::cli {

namespace {
const std::filesystem::path& errorTextPath() {
  return errorText();
}
}  // namespace

// ---- the register ----

namespace {
// The template by its name, or the same file as the template beside it or in the data folder.
bool isTemplate(const std::filesystem::path& path, const dbf::Table& table) {
  const std::string file(reg::kTemplateFile);
  if (upper(path.filename().string()) == file) return true;
  const std::filesystem::path beside = path.parent_path();
  // A bare file name has an empty parent path, so the first two candidates are then relative to
  // the working directory.
  for (const std::filesystem::path& t : {beside / file, beside / lower(file), dataFolder() / file})
    if (table.sameFile(t)) return true;
  return false;
}
}  // namespace

Register::Register(const std::filesystem::path& path, bool lock) : path_(path) {
  try {
    table_ = dbf::Table::open(path, path.string(), lock);
  } catch (const RuntimeError& e) {
    rethrow(e);
  }
  if (lock && isTemplate(path, *table_))
    throw Trouble(path.string() + ": " + errorMessage(errorTextPath().string(), kOnlyRead));
  // A notice alone is passed on as a message and the register still opens; with unsure() set the
  // same text becomes a Failure.
  if (table_->unsure()) throw Failure(path.string() + ": " + table_->notice());
  if (!table_->notice().empty()) message(path.string() + ": " + table_->notice());
  // These pointers lead into the header held by table_, so they are good only while that table is
  // kept.
  no_ = &field(reg::NO);
  cto_ = &field(reg::CTO);
  amt_ = &field(reg::AMT);
  date_ = &field(reg::DATE);
  memo_ = &field(reg::MEMO);
  can_ = &field(reg::CAN);
  noNumber_ = StoredNumber(*no_);
  amtNumber_ = StoredNumber(*amt_);
  amtInCents_ = amt_->decimals == 2;
  canAt_ = std::size_t(can_->offset);
  canWide_ = can_->length > 0;
}

const dbf::Field& Register::field(std::string_view name) const {
  for (const dbf::Field& f : table_->header().fields)
    if (f.name == name) return f;
  throw Failure(path_.string() + ": not a check register (it has no field " + std::string(name) +
                ")");
}

std::optional<std::int64_t> storedNumber(std::string_view s, int decimals) {
  if (std::int64_t v; dbf::readNumber(s, decimals, v)) return v;
  return std::nullopt;
}

void Register::decode(std::uint32_t recno, const char* b, Record& r) const {
  auto view = [&](const dbf::Field* f) {
    return std::string_view(b + f->offset, std::size_t(f->length));
  };
  r.recno = recno;
  r.mark = b[0];
  std::int64_t v;
  if (noNumber_.read(b, v, r.noText))
    r.no = v;
  else
    r.no.reset();
  if (amtNumber_.read(b, v, r.amtText)) {
    if (!amtInCents_) {
      // The stored text stands for cents only with two decimals, so it is cleared here: with one
      // decimal, 12.5 is read as 125 and becomes 1250 cents.
      r.amtText = {};
      v = inCents(recno, b, v);
    }
    r.cents = v;
  } else {
    r.cents.reset();
  }
  // The texts are views into b, not copies, and last only as long as the caller's buffer.
  r.cto = view(cto_);
  r.date = view(date_);
  r.memo = view(memo_);
  r.can = canceled(b);
}

std::int64_t Register::inCents(std::uint32_t recno, const char* b, std::int64_t v) const {
  // With no decimals, 12 becomes 120 and then 1200 cents; a step that leaves 64 bits is refused.
  for (int d = amt_->decimals; d < 2; ++d)
    if (__builtin_mul_overflow(v, 10, &v))
      tooLarge(recno, std::string_view(b + amt_->offset, std::size_t(amt_->length)));
  // Digits past the cents are dropped only when they are zeros: a total is exact or refused.
  for (int d = amt_->decimals; d > 2; --d) {
    // With three decimals, 12340 becomes 1234 cents while 12345 is refused.
    if (v % 10 != 0)
      fractionOfCent(recno, std::string_view(b + amt_->offset, std::size_t(amt_->length)));
    v /= 10;
  }
  return v;
}

void Register::fractionOfCent(std::uint32_t recno, std::string_view amt) const {
  throw Failure(path_.string() + ": record " + std::to_string(recno) + ": AMT " + utf8(amt) +
                " holds a fraction of a cent; amounts are counted in cents");
}

void Register::tooLarge(std::uint32_t recno, std::string_view amt) const {
  throw Failure(path_.string() + ": record " + std::to_string(recno) + ": AMT " + utf8(amt) +
                " is too large to count in cents (at most " + money(INT64_MAX) + ")");
}

}  // namespace zx::cli
