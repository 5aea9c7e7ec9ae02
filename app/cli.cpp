#include "app/cli.h"

#include <cstring>

#include "register/register.h"
#include "runtime/ascii.h"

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
  no_ = &field(reg::NO);
  cto_ = &field(reg::CTO);
  amt_ = &field(reg::AMT);
  date_ = &field(reg::DATE);
  memo_ = &field(reg::MEMO);
  can_ = &field(reg::CAN);
}

const dbf::Field& Register::field(std::string_view name) const {
  for (const dbf::Field& f : table_->header().fields)
    if (f.name == name) return f;
  throw Failure(path_.string() + ": not a check register (it has no field " + std::string(name) +
                ")");
}

std::optional<std::int64_t> storedNumber(std::string_view s, int decimals) {
  // The form our writer stores: blanks, an optional '-', digits and, with decimals, a point
  // and exactly that many digits. Anything else is left to the table layer's reader.
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = i < n && s[i] == '-';
  i += negative;
  const std::size_t intStart = i;
  std::int64_t v = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9' && i - intStart < 15) v = v * 10 + (s[i++] - '0');
  bool canonical = i > intStart;
  if (canonical && decimals > 0) {
    canonical = i + 1 + std::size_t(decimals) == n && s[i] == '.';
    for (std::size_t j = i + 1; canonical && j < n; ++j) {
      canonical = s[j] >= '0' && s[j] <= '9';
      v = v * 10 + (s[j] - '0');
    }
  } else if (canonical) {
    canonical = i == n;
  }
  if (canonical) return negative ? -v : v;
  auto parsed = dbf::parseNumber(s, decimals);
  if (!parsed) return std::nullopt;
  return parsed->units;
}

void Register::decode(std::uint32_t recno, const char* b, Record& r) const {
  auto view = [&](const dbf::Field* f) {
    return std::string_view(b + f->offset, std::size_t(f->length));
  };
  r.recno = recno;
  r.mark = b[0];
  r.no = storedNumber(view(no_), no_->decimals);
  auto amt = storedNumber(view(amt_), amt_->decimals);
  r.cents = std::nullopt;
  if (amt) {
    // Cents whatever the declared decimals.
    std::int64_t u = *amt;
    for (int d = amt_->decimals; d < 2; ++d) u *= 10;
    for (int d = amt_->decimals; d > 2; --d) u /= 10;
    r.cents = u;
  }
  r.cto = view(cto_);
  r.date = view(date_);
  r.memo = view(memo_);
  r.can = dbf::parseLogical(view(can_));
}

void Register::forEach(const std::function<void(const Record&)>& fn) const {
  const std::uint32_t count = table_->count();
  const std::uint32_t len = table_->header().recordLength;
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 18) / len);
  std::string chunk;
  Record rec;
  for (std::uint32_t r = 1; r <= count; r += per) {
    std::uint32_t n = std::min(per, count - r + 1);
    try {
      table_->readMany(r, n, chunk);
    } catch (const RuntimeError& e) {
      rethrow(e);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      decode(r + i, chunk.data() + std::size_t(i) * len, rec);
      fn(rec);
    }
  }
}

}  // namespace zx::cli
