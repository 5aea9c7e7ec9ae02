// The index file's format: the header block and the keys as they are stored.

#include "runtime/files/ndx.h"

#include <cstring>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/core/value.h"
#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

namespace {

// The header block: root block, block count, key length, keys per block, key type (0 text,
// 1 number), bytes per key entry, unique flag, the key expression (NUL-ended).
constexpr std::size_t kRoot = 0;
constexpr std::size_t kBlockCount = 4;
constexpr std::size_t kKeyLength = 12;
constexpr std::size_t kMaxKeys = 14;
constexpr std::size_t kKeyType = 16;
constexpr std::size_t kGroup = 18;
constexpr std::size_t kUnique = 23;
constexpr std::size_t kExpression = 24;

}  // namespace

std::uint32_t groupLength(std::uint32_t keyLength) {
  return 8 + 4 * ((keyLength + 3) / 4);
}
std::uint16_t maxKeysFor(std::uint32_t group) {
  return std::uint16_t((kBlock - 8) / group);
}

void appendNumericKey(std::string& out, double value) {
  if (value == 0) value = 0.0;  // never -0.0
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  char s[8];
  put64(s, bits);
  out.append(s, 8);
}

std::string numericKey(double value) {
  std::string s;
  appendNumericKey(s, value);
  return s;
}

double keyNumber(std::string_view key) {
  char k[8] = {};  // a short key: its missing bytes zero
  key.copy(k, sizeof k);
  const std::uint64_t bits = u64(k);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

Header parseHeader(const std::uint8_t* b, std::uint64_t fileSize, const std::string& name) {
  Header h;
  h.root = u32(b + kRoot);
  h.blocks = u32(b + kBlockCount);
  h.keyLength = u16(b + kKeyLength);
  h.maxKeys = u16(b + kMaxKeys);
  std::uint32_t type = u16(b + kKeyType);
  h.group = u32(b + kGroup);
  h.unique = b[kUnique] != 0;
  const char* expr = reinterpret_cast<const char*>(b + kExpression);
  h.expression.assign(expr, strnlen(expr, kBlock - kExpression));
  auto bad = [&] { throw RuntimeError(kNotAnIndex, name); };
  if (type > 1) bad();
  h.keyType = KeyType(type);
  if (h.keyLength < 1 || h.keyLength > 100) bad();
  if (h.keyType == KeyType::kNumeric && h.keyLength != 8) bad();
  if (h.group < h.keyLength + 8u || h.group > kBlock - 8) bad();
  if (h.maxKeys < 1 || 4 + std::uint64_t(h.maxKeys) * h.group > kBlock) bad();
  if (h.blocks < 2 || h.root < 1 || h.root >= h.blocks) bad();
  // The last block may be short (zero-padded by readers).
  if (fileSize <= std::uint64_t(h.blocks - 1) * kBlock) bad();
  if (h.expression.empty() || h.expression.size() == kBlock - 24) bad();
  return h;
}

void writeHeader(char* h, std::uint32_t root, std::uint32_t blocks, KeyType type, std::uint32_t len,
                 std::string_view expression) {
  const std::uint32_t group = groupLength(len);
  std::memset(h, 0, kBlock);
  put32(h + kRoot, root);
  put32(h + kBlockCount, blocks);
  put16(h + kKeyLength, len);
  put16(h + kMaxKeys, maxKeysFor(group));
  put16(h + kKeyType, std::uint16_t(type));
  put32(h + kGroup, group);
  const std::string expr = upper(expression).substr(0, 100);
  std::memcpy(h + kExpression, expr.c_str(), expr.size() + 1);
}

}  // namespace zx::ndx
