// What the companion commands share: the register read record by record through the table file
// layer, and (in their own headers) the arguments, the messages and output, UTF-8, dates and
// money. No console here.
#pragma once

#include <algorithm>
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

#include "app/cli_args.h"
#include "app/cli_dates.h"
#include "app/cli_money.h"
#include "app/cli_number.h"
#include "app/cli_output.h"
#include "app/cli_utf8.h"
#include "register/conventions.h"
#include "runtime/files/dbf.h"
#include "runtime/core/errors.h"

namespace zx::cli {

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
  // NO's and AMT's stored text from the first digit when it is what putInt and putMoney write
  // for their values (the register's usual form), else empty.
  std::string_view noText, amtText;
  bool can = false;
  bool isDeposit() const { return no && reg::recordKind(*no) == reg::RecordKind::kDeposit; }
  bool isCheck() const { return no && reg::recordKind(*no) == reg::RecordKind::kCheck; }
  bool isCheckOrCharge() const { return no && reg::takesMoneyOut(reg::recordKind(*no)); }
};

// Every record of `table` in file order as stored: fn(recno, bytes), `bytes` the record, its
// deletion flag first. At least kSlack bytes after each record can be read, so that a field is
// read and copied in whole words. Memory does not grow with the table's size.
constexpr std::size_t kSlack = 32;
// The same a run at a time: fn(first, bytes, n), `bytes` the n records from `first` on, one
// after the other.
template <class Fn>
void forEachStoredRun(const dbf::Table& table, Fn&& fn) {
  const std::size_t len = table.header().recordLength;
  const std::uint32_t count = table.count();
  // The last records of a window are served from a copy with room after them.
  const std::uint32_t copied = std::uint32_t((kSlack + len - 1) / len);
  std::vector<char> last(len + kSlack, ' ');
  for (std::uint32_t first = 1; first <= count;) {
    std::uint32_t n = 0;
    const char* bytes = table.records(first, n);
    const std::uint32_t inPlace = n > copied ? n - copied : 0;
    if (inPlace > 0) fn(first, bytes, inPlace);
    for (std::uint32_t i = inPlace; i < n; ++i) {
      std::memcpy(last.data(), bytes + i * len, len);
      fn(first + i, static_cast<const char*>(last.data()), std::uint32_t(1));
    }
    first += n;
  }
}
template <class Fn>
void forEachStoredRecord(const dbf::Table& table, Fn&& fn) {
  const std::size_t len = table.header().recordLength;
  forEachStoredRun(table, [&](std::uint32_t first, const char* bytes, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) fn(first + i, bytes + i * len);
  });
}

// Whether Register::readBlock reads blocks for these fields on this machine.
bool blockReads(const FixedNumber& no, const FixedNumber& amt);

// NO and AMT (in cents) of a block of records read at once: bit k of `read` says that both
// numbers of the block's record k are in the stored form and were read.
struct NumberBlock {
  static constexpr std::uint32_t kRecords = 64;
  std::int64_t no[kRecords], cents[kRecords];
  std::uint64_t noText[kRecords], amtText[kRecords];  // StoredNumber::textStarts
  std::uint64_t read = 0;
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
  // Every record in file order (one Record serves the whole pass). The numbers of each block of
  // records are read at once, eight records at a time where the machine allows it; a record
  // holding any other text is decoded on its own.
  template <class Fn>
  void forEach(Fn&& fn) const {
    Record rec;
    NumberBlock block;
    const std::size_t len = table_->header().recordLength;
    forEachStoredRun(*table_, [&](std::uint32_t first, const char* bytes, std::uint32_t n) {
      for (std::uint32_t i = 0; i < n;) {
        const std::uint32_t m = std::min(n - i, NumberBlock::kRecords);
        const char* from = bytes + std::size_t(i) * len;
        readBlock(from, m, block);
        for (std::uint32_t k = 0; k < m; ++k) {
          const char* b = from + std::size_t(k) * len;
          if (block.read >> k & 1)
            decodeRead(first + i + k, b, block, k, rec);
          else
            decode(first + i + k, b, rec);
          fn(static_cast<const Record&>(rec));
        }
        i += m;
      }
    });
  }
  // Every record in file order as stored (`bytes`: the record, its deletion flag first), for a
  // pass that looks at one field before it decodes the others (see forEachStoredRecord).
  template <class Fn>
  void forEachStored(Fn&& fn) const {
    forEachStoredRecord(*table_, fn);
  }
  // Fills every member of `r` from the stored record. An amount beyond what 64 bits of cents
  // hold is a Failure naming the record.
  void decode(std::uint32_t recno, const char* bytes, Record& r) const;
  // NO and AMT of the `n` records (at most NumberBlock::kRecords, each with the slack of
  // forEachStored after it) from `records` on, into `block`.
  void readBlock(const char* records, std::uint32_t n, NumberBlock& block) const;
  // NO of the stored record alone (a pass that needs no other number); false when NO is not a
  // number.
  bool readNo(const char* bytes, std::int64_t& no) const {
    std::string_view text;
    return noNumber_.read(bytes, no, text);
  }
  // NO and AMT of the stored record (AMT in cents), read as decode reads them, for a pass that
  // needs no text: `noOk` / `amtOk` say whether each is a number.
  [[gnu::always_inline]] void readNumbers(std::uint32_t recno, const char* bytes, std::int64_t& no,
                                          bool& noOk, std::int64_t& cents, bool& amtOk) const {
    std::string_view text;
    noOk = noNumber_.read(bytes, no, text);
    amtOk = amtNumber_.read(bytes, cents, text);
    if (amtOk && !amtInCents_) cents = inCents(recno, bytes, cents);
  }
  // DATE of the stored record as stored.
  std::string_view date(const char* bytes) const {
    return {bytes + date_->offset, std::size_t(date_->length)};
  }
  // Whether the stored record is canceled, from its CAN byte alone.
  bool canceled(const char* bytes) const {
    if (!canWide_) return false;
    // Either case at once, and no branch between T and Y: the marks follow the user's records.
    const unsigned c = std::uint8_t(bytes[canAt_]) & 0xDFu;
    return (c == 'T') | (c == 'Y');
  }
  // The field offsets of the register fields (for the writers).
  const dbf::Field& field(std::string_view name) const;

 private:
  // What decode fills, for a record whose numbers readBlock read.
  [[gnu::always_inline]] void decodeRead(std::uint32_t recno, const char* b,
                                         const NumberBlock& block, std::uint32_t k,
                                         Record& r) const {
    r.recno = recno;
    r.mark = b[0];
    r.no = block.no[k];
    r.noText = noNumber_.textAt(b, block.noText[k]);
    r.cents = block.cents[k];
    r.amtText = amtNumber_.textAt(b, block.amtText[k]);
    r.cto = {b + ctoAt_, ctoLength_};
    r.date = {b + dateAt_, dateLength_};
    r.memo = {b + memoAt_, memoLength_};
    r.can = canceled(b);
  }
  [[noreturn]] void tooLarge(std::uint32_t recno, std::string_view amt) const;
  [[noreturn, gnu::cold]] void fractionOfCent(std::uint32_t recno, std::string_view amt) const;
  // AMT's units in cents whatever its declared decimals.
  std::int64_t inCents(std::uint32_t recno, const char* bytes, std::int64_t units) const;
  std::filesystem::path path_;
  std::unique_ptr<dbf::Table> table_;
  const dbf::Field *no_, *cto_, *amt_, *date_, *memo_, *can_;
  StoredNumber noNumber_, amtNumber_;
  bool amtInCents_ = false;
  std::size_t canAt_ = 0;
  bool canWide_ = false;
  std::size_t ctoAt_ = 0, ctoLength_ = 0, dateAt_ = 0, dateLength_ = 0, memoAt_ = 0,
              memoLength_ = 0;
  // Whether readBlock reads eight records at a time (both numbers in a form it reads, AMT with
  // two decimals, a machine with the vector instructions).
  bool blocks_ = false;
};

}  // namespace zx::cli
