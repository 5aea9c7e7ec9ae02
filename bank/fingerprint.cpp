/*
 * Folds each byte into a running 64-bit FNV-1a hash, starting from h.
 */
#include "bank/fingerprint.h"

namespace zx::bank {

std::uint64_t fnv1a(std::string_view s, std::uint64_t h) {
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace zx::bank
