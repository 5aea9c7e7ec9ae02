// The fast paths' one switch: its settings, and each path it turns off or narrows as this
// process's setting (ctest runs this under each) says.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/fast_paths.h"
#include "runtime/files/fixed_number.h"
#include "runtime/files/word_lanes.h"

namespace zx {
namespace {

TEST(FastPaths, TheSettingsAndNothingElse) {
  EXPECT_EQ(parseFastPaths("off"), FastPaths::kOff);
  EXPECT_EQ(parseFastPaths("avx2"), FastPaths::kAvx2);
  EXPECT_EQ(parseFastPaths("avx512"), FastPaths::kAvx512);
  for (const char* other : {"", "OFF", "on", "avx", "avx5122", " off"})
    EXPECT_EQ(parseFastPaths(other), std::nullopt) << other;
}

TEST(FastPaths, TheProcessSettingNarrowsEveryPath) {
  const char* env = std::getenv("ZORBIX_FAST_PATHS");
  if (env != nullptr && parseFastPaths(env)) {
    EXPECT_EQ(fastPaths(), *parseFastPaths(env));
  }
  dbf::Field f;
  f.offset = 1, f.length = 10, f.decimals = 2;
  EXPECT_EQ(FixedNumber(f, 20).fast(), fastPaths() != FastPaths::kOff);
#if ZX_WORD_LANES
  const lanes::Vectors v = lanes::vectors();
  if (fastPaths() == FastPaths::kOff) {
    EXPECT_EQ(v, lanes::Vectors::kNone);
  }
  if (fastPaths() == FastPaths::kAvx2) {
    EXPECT_NE(v, lanes::Vectors::k512);
  }
#endif
}

}  // namespace
}  // namespace zx
