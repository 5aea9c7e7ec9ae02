// Fingerprint ids for items the bank gives no id of its own: account, date, amount and text,
// numbered for identical items of a day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/cli.h"
#include "bank/statement.h"
#include "runtime/core/fnv1a.h"

namespace zx::bank {

using zx::fnv1a;  // runtime/core/fnv1a.h

class Fingerprints {
 public:
  explicit Fingerprints(std::string account) : account_(std::move(account)) {}
  // "fp:" 16 hex digits of the key's hash ":" the day ":" the sequence number.
  std::string operator()(const StatementItem& it) {
    std::string day;  // a short string: no allocation
    cli::appendIsoDate(day, it.day);
    key_.assign(account_);
    key_ += '\x1f';
    key_ += day;
    key_ += '\x1f';
    char buf[24];
    key_.append(buf, std::size_t(cli::putInt(buf, it.cents) - buf));
    key_ += '\x1f';
    key_ += it.description;
    int seq = ++seen_[key_];
    static const char* hex = "0123456789abcdef";
    char id[64] = {'f', 'p', ':'};
    char* p = id + 3;
    for (std::uint64_t h = fnv1a(key_), i = 0; i < 16; ++i, h >>= 4) *p++ = hex[h & 15];
    *p++ = ':';
    p = std::copy(day.begin(), day.end(), p);
    *p++ = ':';
    p = cli::putInt(p, seq);
    return std::string(id, std::size_t(p - id));
  }

 private:
  std::string account_, key_;
  std::unordered_map<std::string, int> seen_;
};

}  // namespace zx::bank
