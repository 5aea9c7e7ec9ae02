// What the statement readers' fuzz targets share: a memory of choices and the checks on what
// was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "bank/statement.h"

namespace zx::fuzz {

// Lives in the fuzz target for a single input, so choices remembered by one read can steer the
// later reads of the same bytes.
class Memory : public bank::StatementMemory {
 public:
  std::optional<std::string> recall(std::string_view topic, std::string_view key) override {
    // The newline between the parts keeps pairs such as "a", "bc" and "ab", "c" from sharing an
    // entry.
    auto f = kept_.find(std::string(topic) + '\n' + std::string(key));
    if (f == kept_.end()) return std::nullopt;
    return f->second;
  }
  void remember(std::string_view topic, std::string_view key, std::string_view value) override {
    kept_[std::string(topic) + '\n' + std::string(key)] = std::string(value);
  }

 private:
  std::map<std::string, std::string> kept_;
};

// Valid UTF-8 (no overlong forms, no surrogates) without C0 or C1 control characters.
inline bool shownSafely(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte's high bits; 0 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || b < 0x20 || b == 0x7F || b == 0xC0 || b == 0xC1) return false;
    // The mask keeps the lead byte's payload: E2 82 AC has n = 3, mask 0F, and builds 2, then 82,
    // then 20AC (hex).
    std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // Two-byte overlong forms were refused above by their lead bytes C0 and C1. C2 85 is
    // well-formed but decodes to the control character 85, so it is refused here.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c < 0xE000) || (c >= 0x80 && c < 0xA0))
      return false;
    i += n;
  }
  return true;
}

// The two exceptions caught are accepted refusals; any other one escapes and stops the fuzzer.
inline void readAndCheck(std::string_view bytes, const bank::ReadOptions& options) {
  try {
    bank::Statement st = bank::readStatementText(bytes, "FUZZ", options);
    for (const auto* list : {&st.items, &st.pending})
      for (const bank::StatementItem& it : *list)
        if (!shownSafely(it.description) || it.id.empty() || it.cents > 10'000'000'000'000'00LL ||
            it.cents < -10'000'000'000'000'00LL)
          __builtin_trap();
    if (!shownSafely(st.account)) __builtin_trap();
    // Only the text after the first colon is checked. Without a colon, find gives npos and adding
    // 1 wraps to 0, so the whole warning is checked.
    for (const std::string& w : st.warnings)
      if (!shownSafely(w.substr(w.find(':') + 1))) __builtin_trap();
  } catch (const cli::Failure&) {
  } catch (const cli::UsageError&) {
  }
}

}  // namespace zx::fuzz
