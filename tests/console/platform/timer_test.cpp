/*
 * Checks that one handler gets ten of every eleven timer ticks and a second handler the eleventh,
 * with ticks pumped by hand and with the real timer thread. Pumped tests choose manual ticks
 * before installing, so counts and order are exact. Threaded tests poll atomic counters with a
 * time limit and compare totals, as the moment of a tick is not fixed. The handlers are plain
 * functions, so they report through globals, which must be reset before a timer is installed.
 */
#include "console/platform/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "console/platform/backend.h"

namespace cp = console::platform;

namespace {

struct Chain {
  std::atomic<int> fast{0}, slow{0};
  std::vector<char> order;  // 'f' / 's' per tick, manual runs only
};
Chain chain;

void Fast() {
  ++chain.fast;
  chain.order.push_back('f');
}
void Slow() {
  ++chain.slow;
  chain.order.push_back('s');
}

struct TimerFixture : testing::Test {
  void SetUp() override {
    chain.fast = 0;
    chain.slow = 0;
    chain.order.clear();
  }
  // Runs after a failed ASSERT too, so no timer or manual mode reaches the next test.
  void TearDown() override {
    cp::RemoveTimer();
    cp::UseManualTicks(false);
  }
};

using TimerChain = TimerFixture;

TEST_F(TimerChain, TenOfEveryElevenTicksGoToTheFastHandler) {
  cp::UseManualTicks(true);
  cp::InstallTimer(Fast, Slow);
  cp::PumpTicks(33);
  EXPECT_EQ(chain.fast, 30);
  EXPECT_EQ(chain.slow, 3);
  std::string order(chain.order.begin(), chain.order.end());
  EXPECT_EQ(order, "ffffffffffs" "ffffffffffs" "ffffffffffs");
}

TEST_F(TimerChain, TheDividerRunsOnAcrossPumpsAndRestartsWithANewInstall) {
  cp::UseManualTicks(true);
  cp::InstallTimer(Fast, Slow);
  cp::PumpTicks(7);
  // 7 + 4 = 11, so the last tick of this pump is the slow one and fast stands at 10.
  cp::PumpTicks(4);
  EXPECT_EQ(chain.slow, 1) << "the eleventh tick in two pumps";
  cp::RemoveTimer();
  cp::PumpTicks(11);
  EXPECT_EQ(chain.fast, 10) << "no handler after removal";
  cp::InstallTimer(Fast, nullptr);
  // Ten ticks stop just short of the slow turn; the three pumped below cross it with a null slow
  // handler, and the tick count still rises by three.
  cp::PumpTicks(10);
  EXPECT_EQ(chain.fast, 20);
  EXPECT_EQ(chain.slow, 1);
  uint64_t before = cp::TimerTicks();
  cp::PumpTicks(3);
  EXPECT_EQ(cp::TimerTicks(), before + 3);
}

TEST_F(TimerChain, UnderTheHeadlessBackendNoThreadRuns) {
  static constexpr cp::Backend kHeadlessLike{"headless", [] {}, [](int, uint16_t*) { return false; }, [] {}, true};
  cp::BindBackend(&kHeadlessLike);
  EXPECT_TRUE(cp::TicksAreManual());
  cp::InstallTimer(Fast, Slow);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(chain.fast + chain.slow, 0);
  cp::PumpTicks(11);
  EXPECT_EQ(chain.fast, 10);
  EXPECT_EQ(chain.slow, 1);
  cp::RemoveTimer();
  // TearDown does not unbind the backend, so it is done here.
  cp::BindBackend(nullptr);
}

// The thread tests use these because the order vector has no lock of its own.
void CountFast() { ++chain.fast; }
void CountSlow() { ++chain.slow; }

// Waits (bounded) until the thread has run at least n ticks.
bool WaitForTicks(int n) {
  for (int i = 0; i < 400 && chain.fast + chain.slow < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return chain.fast + chain.slow >= n;
}

TEST_F(TimerChain, TheThreadRoutesTheTicksTheSameWay) {
  cp::InstallTimer(CountFast, CountSlow);
  ASSERT_TRUE(WaitForTicks(45));
  // Removed before the two counters are read, so they belong to the same moment: 45 ticks would
  // give 41 fast and 4 slow, and 45 / 11 is 4.
  cp::RemoveTimer();
  int fast = chain.fast, slow = chain.slow;
  EXPECT_EQ(slow, (fast + slow) / 11);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_EQ(chain.fast + chain.slow, fast + slow) << "no tick after RemoveTimer returned";
}

TEST_F(TimerChain, NoTickRunsWhileTheMainLoopHoldsTheLock) {
  cp::InstallTimer(CountFast, CountSlow);
  ASSERT_TRUE(WaitForTicks(2));
  {
    cp::TimerGuard guard;
    int held = chain.fast + chain.slow;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // five periods
    EXPECT_EQ(chain.fast + chain.slow, held);
  }
  int released = chain.fast + chain.slow;
  ASSERT_TRUE(WaitForTicks(released + 1)) << "ticks go on after the lock is given back";
}

// The tick count at each slow tick: a slow tick every eleventh tick of the
// grid, whether or not the fast ones in between ran.
struct SlowMarks {
  std::atomic<int> count{0};
  std::array<uint64_t, 512> at{};
};
SlowMarks marks;
void MarkSlow() {
  int i = marks.count.fetch_add(1);
  if (i < 512) marks.at[static_cast<size_t>(i)] = cp::TimerTicks();
  // Raised after the mark is stored, so a test that sees this count can rely on the mark.
  ++chain.slow;
}

bool WaitFor(const std::atomic<int>& counter, int n) {
  for (int i = 0; i < 600 && counter < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return counter >= n;
}

TEST_F(TimerChain, IdleFastTicksLeaveTheSlowOnesOnTheGridAndComeBackWhenWoken) {
  marks.count = 0;
  cp::InstallTimer(CountFast, MarkSlow);
  ASSERT_TRUE(WaitFor(chain.slow, 2));
  cp::SetFastTicksIdle(true);
  ASSERT_TRUE(WaitFor(chain.slow, 3));  // a fast tick under way when idling began is done by now
  int fastWhileIdle = chain.fast;
  cp::TimerStats before = cp::CurrentTimerStats();
  // About five slow ticks pass here, at two wake-ups each; waking for every tick would take about
  // 55 and break the upper bound.
  ASSERT_TRUE(WaitFor(chain.slow, 8));
  cp::TimerStats after = cp::CurrentTimerStats();
  EXPECT_EQ(chain.fast, fastWhileIdle) << "no fast handler while idle";
  // one sleep and one wake-up per slow tick, give or take the edges
  EXPECT_LE(after.wakeups - before.wakeups, 2u * 6u);
  EXPECT_GE(after.wakeups - before.wakeups, 4u);
  cp::SetFastTicksIdle(false);
  ASSERT_TRUE(WaitFor(chain.fast, fastWhileIdle + 20)) << "the fast ticks resume";
  ASSERT_TRUE(WaitFor(chain.slow, 11));
  cp::RemoveTimer();
  int n = std::min(marks.count.load(), 512);
  // Measured from the first mark, as the tick count need not start at zero: marks 15, 26, 48 give
  // 11 and 33, both on the grid.
  for (int i = 1; i < n; ++i)
    EXPECT_EQ((marks.at[static_cast<size_t>(i)] - marks.at[0]) % 11, 0u) << "slow tick " << i << " off the grid";
}

}  // namespace
