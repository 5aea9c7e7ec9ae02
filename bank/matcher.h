// What each statement item is, given the register records it could clear: matched to a record,
// already cleared by an earlier run, already canceled in the register, a check paid and
// reversed, a check of another amount, or not in the register. Knows no file: the register's
// pass gives the candidates, the store the items used before.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/cli.h"
#include "bank/number_set.h"
#include "bank/statement.h"
#include "bank/store.h"

namespace zx::bank {

// Checks clear weeks after they are written: an item that names its check is looked for this
// far from the check's date.
constexpr int kCheckWindow = 60;

// A register record a statement item could clear (or, canceled, could name).
struct Candidate {
  std::uint32_t recno;
  std::int64_t no;
  std::int64_t cents;  // signed as the statement signs it: checks and charges negative
  cli::Day day;
  bool can;
  std::string line;  // for the report
};

// The candidate of record `recno` (the register's pass keeps them in record order).
const Candidate& candidate(const std::vector<Candidate>& cands, std::uint32_t recno);

enum class Fate {
  kOpen,          // not matched (yet)
  kMatched,       // clears `record`
  kCleared,       // an earlier --apply used it for `record` (by its id, or its fingerprint)
  kCanceled,      // its best partner is a record the register has canceled already (`record`)
  kReversal,      // one of a check paid and reversed
  kOtherAmount,   // the check it names has another amount (or lies outside the window)
  kNotInRegister  // nothing in the register
};

struct ItemState {
  Fate fate = Fate::kOpen;
  std::uint32_t record = 0;
  std::size_t partner = 0;     // the other posting of a reversal
  bool byFingerprint = false;  // kCleared: the item used before, under another id
  std::vector<std::string> notes;
};

// A debit that names its check: matched by the number.
inline bool numbered(const Statement& st, const StatementItem& it) {
  return st.checkNumbers && it.check && it.cents < 0;
}

class Clearing {
 public:
  Clearing(const Statement& st, int days);

  ItemState& state(std::size_t i) { return state_[i]; }
  const ItemState& state(std::size_t i) const { return state_[i]; }

  // Whether the register's pass keeps this record.
  [[gnu::always_inline]] bool wanted(bool check, std::int64_t no, std::int64_t cents) const {
    if (check && named_.count(no)) return true;
    return amounts_.count(cents) > 0;
  }

  // Items an earlier run used: `used` are the store's rows that count (their record canceled
  // with the item's amount), of every account. An item is one of them by its id, else by its
  // fingerprint (a bank that re-issues its ids); the records of this account's rows are no
  // other item's partner.
  void markUsed(const std::vector<StatementDb::Intent>& used);
  // A check paid and reversed: a debit and a credit of one amount with the same number. Neither
  // clears anything (the credit clears no deposit either).
  void markReversals();
  // Pairs the items left with the candidates, outstanding and canceled in one best pairing: an
  // item paired with a canceled record is already cleared, one paired with an outstanding
  // record clears it; the others are not in the register.
  void match(const std::vector<Candidate>& cands);

  // The id item i is kept under in the register's database: the bank's, or, where the bank
  // gave that id to an item of another amount used before, the id with the item's fingerprint.
  const std::string& storedId(std::size_t i) const;

  // Item i's fingerprint (account, date, amount, text, numbered for identical items of a
  // day), made for every item when first asked for.
  const std::string& fingerprint(std::size_t i) const;

 private:
  // Items and candidates of one key form a group (each given as a sorted list: a group is a
  // run of one key in each); each group is paired on its own.
  struct Keyed {
    std::int64_t no, cents;
    cli::Day day;
    std::size_t at;
    bool operator<(const Keyed& o) const;
    bool sameKey(const Keyed& o) const { return no == o.no && cents == o.cents; }
  };
  // Whether candidate `c` may be paired: outstanding, or canceled near the statement's days
  // and given to no item by the store.
  bool free(const Candidate& c, int window) const;
  void matchNumbered(const std::vector<Candidate>& cands, std::vector<bool>& used);
  // Numbered items left whose check the register has canceled, whenever it was written.
  void markCanceledChecks(const std::vector<Candidate>& cands, const std::vector<bool>& used);
  // Items without a check number, and credits whatever number they carry.
  void matchByAmount(const std::vector<Candidate>& cands, std::vector<bool>& used);
  void matchGroups(std::vector<Keyed>& items, std::vector<Keyed>& keyed, int window,
                   const std::vector<Candidate>& cands, std::vector<bool>& used);

  const Statement& st_;
  const int days_;
  std::vector<ItemState> state_;
  mutable std::vector<std::string> fingerprints_;
  NumberSet named_{true}, amounts_{false};
  std::unordered_set<std::uint32_t> taken_;               // records the store gives to an item
  std::unordered_map<std::size_t, std::string> renamed_;  // see storedId
  cli::Day first_ = 0, last_ = 0;                         // the items' first and last posting dates
};

}  // namespace zx::bank
