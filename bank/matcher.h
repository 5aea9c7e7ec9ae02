// What each statement item is, given the register records it could clear: matched to a record,
// already cleared by an earlier run, already canceled in the register, a check paid and
// reversed, a check of another amount, or not in the register. Knows no file: the register's
// pass gives the candidates, the store the items used before.
#pragma once

#include <cstdint>
#include <string>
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
  kCleared,       // an earlier --apply used it for `record`
  kCanceled,      // the register has it canceled already (`record`)
  kReversal,      // one of a check paid and reversed
  kOtherAmount,   // the check it names has another amount (or lies outside the window)
  kNotInRegister  // nothing in the register
};

struct ItemState {
  Fate fate = Fate::kOpen;
  std::uint32_t record = 0;
  std::size_t partner = 0;  // the other posting of a reversal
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

  // Items an earlier run used (`settled`: the claims whose record is canceled).
  void markCleared(StatementDb* db, const std::vector<StatementDb::Intent>& settled);
  // A check paid and reversed: a debit and a credit of one amount with the same number. Neither
  // clears anything (the credit clears no deposit either).
  void markReversals();
  void match(const std::vector<Candidate>& cands);
  // Items still open that the register holds canceled: "already canceled: record N".
  void markCanceled(const std::vector<Candidate>& cands);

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
  void matchNumbered(const std::vector<Candidate>& cands, std::vector<bool>& used);
  // Items without a check number, and credits whatever number they carry.
  void matchByAmount(const std::vector<Candidate>& cands, std::vector<bool>& used);
  void matchGroups(std::vector<Keyed>& items, std::vector<Keyed>& keyed, int window,
                   const std::vector<Candidate>& cands, std::vector<bool>& used);

  const Statement& st_;
  const int days_;
  std::vector<ItemState> state_;
  NumberSet named_{true}, amounts_{false};
};

}  // namespace zx::bank
