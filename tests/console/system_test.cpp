#include "console/platform/system.h"

#include <gtest/gtest.h>

#include <set>

#include "console/platform/clock.h"
#include "console/platform/headless.h"

namespace console::platform {
namespace {

TEST(SystemTest, LargestFreeBlockHoldsEveryTableAtItsCapacity) {
  // The call database (9000 x 16 bytes) and then the QSO table
  // (50000 + 2000 x 58 bytes) come out of it at their maxima.
  size_t block = LargestFreeBlock();
  EXPECT_GE(block / 16, 9000u);
  EXPECT_GE((block - 50000) / 58, 2000u);
}

TEST(SystemTest, RandomStaysInRangeAndReachesEveryValue) {
  EXPECT_EQ(Random(0), 0u);
  EXPECT_EQ(Random(1), 0u);
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    uint32_t r = Random(14);
    ASSERT_LT(r, 14u);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 14u);
}

TEST(SystemTest, SleepOnTheFakeClockOnlyMovesIt) {
  headless::Start();
  uint64_t start = MonotonicMs();
  int presents = headless::PresentCount();
  SleepMs(1500);
  EXPECT_EQ(MonotonicMs() - start, 1500u);
  EXPECT_EQ(NowUtc().second, 1);
  EXPECT_EQ(headless::PresentCount(), presents + 1);
}

}  // namespace
}  // namespace console::platform
