#include "korvant/engine/keyer/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/platform/backend.h"
#include "console/platform/clock.h"
#include "console/platform/shiftflags.h"
#include "console/platform/timer.h"
#include "korvant/app/tickcells.h"
#include "korvant/engine/keyer/engine.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace cp = console::platform;
using console::platform::headless::TextAt;

// The ticks only post their text: it reaches the cells when the main
// thread presents.
void SlowTicks(int n) {
  for (int i = 0; i < n; ++i) SlowTick();
  cp::Present();
}

TEST(ClockTextTest, HoursByTheBiosRule) {
  struct Case {
    uint32_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},
      {18, "00:00:00"},  // 18 / 18.21 truncates to 0
      {19, "00:00:01"},
      {1091, "00:00:59"},
      {1092, "00:01:00"},
      {65520, "00:59:59"},  // 60 x 1092: the hour's last ticks never read minute 60
      {65534, "00:59:59"},
      {65535, "01:00:00"},
      {23 * 65535 + 59 * 1092 + 1091, "23:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockText(c.ticks), c.text) << c.ticks;
}

class TicksTest : public RunTest {};

// The clock is handed over when its second changes (and the indicator when
// the TX/RX state does), not on a rhythm of its own. The headless clock
// starts at 12:00:00.000 = 786420 ticks; the clock's second 1 begins at
// tick 19 of the minute, at ceil(19 x 3 600 000 / 65 535) = 1044 ms.
TEST_F(TicksTest, ClockAndIndicatorOnEveryChange) {
  SlowTick();
  EXPECT_EQ(TextAt(71, 78, 1), std::string(8, ' ')) << "posted, not drawn before the present";
  cp::Present();
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
  EXPECT_EQ(TextAt(4, 4, 18), "R");
  unsigned turns = ticks.clockTurns.load();
  SlowTicks(5);
  EXPECT_EQ(ticks.clockTurns.load(), turns) << "nothing changed: nothing handed over";
  EXPECT_EQ(ActivityTicks(), 6u);
  TogglePttByHand();  // "#": PTT by hand
  SlowTicks(1);
  EXPECT_EQ(TextAt(4, 4, 18), "T") << "at the next slow tick";
  TogglePttByHand();
  QueueText("E");
  SlowTicks(1);
  EXPECT_EQ(TextAt(4, 4, 18), "T") << "text waiting to be sent";
  ReplaceTransmitText("");
  turns = ticks.clockTurns.load();
  cp::AdvanceClockMs(1043);
  SlowTicks(1);
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
  EXPECT_EQ(TextAt(4, 4, 18), "R");
  EXPECT_EQ(ticks.clockTurns.load(), turns + 1) << "only the indicator changed";
  cp::AdvanceClockMs(1);
  SlowTicks(1);
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:01");
  // second s begins at tick ceil(18.21 s), at ceil(tick x 3 600 000 / 65 535) ms
  const int64_t beginsMs[] = {0, 1044, 2033, 3022, 4011, 5054};
  int64_t at = 1044;
  for (int second = 2; second <= 5; ++second) {
    cp::AdvanceClockMs(static_cast<uint64_t>(beginsMs[second] - 1 - at));
    SlowTicks(1);
    EXPECT_EQ(TextAt(71, 78, 1), "12:00:0" + std::to_string(second - 1));
    cp::AdvanceClockMs(1);
    at = beginsMs[second];
    SlowTicks(1);
    EXPECT_EQ(TextAt(71, 78, 1), "12:00:0" + std::to_string(second));
  }
}

// While nothing is sent the timer may sleep until the clock's next second
// or the CQ loop's next call, whichever is first. 12:00:00.000 to 1044 ms
// is 1044 / 54.9176 = 19.01 slow ticks: the 20th is the first one after it.
TEST_F(TicksTest, TheSlowTickSleepsUntilTheNextSecondOrTheCqLoop) {
  auto sleepAfterATick = [] {
    cp::TimerGuard guard;
    SlowTick();
    return cp::SlowTicksToSleep();
  };
  {
    cp::TimerGuard guard;
    keyingState.modeIndex = 2;  // CW: no Caps Lock to follow
  }
  EXPECT_EQ(sleepAfterATick(), 20u);
  cp::AdvanceClockMs(1000);  // 1000 ms: 44 ms to go, in one slow tick
  EXPECT_EQ(sleepAfterATick(), 1u);
  cp::AdvanceClockMs(44);  // 1044: second 1; second 2 begins at tick 37, at 2033 ms: 989 ms = 18.01
  EXPECT_EQ(sleepAfterATick(), 19u);
  {
    cp::TimerGuard guard;
    keyingState.cqLoopOn = true;
    keyingState.cqLoopInterval = 10;
    keyingState.cqLoopCounter = 0;
  }
  // the tick makes the counter 1; the call goes at the tick that passes 10
  EXPECT_EQ(sleepAfterATick(), 10u);
  QueueText("E");
  EXPECT_EQ(sleepAfterATick(), 1u) << "text queued";
  ReplaceTransmitText("");
  {
    cp::TimerGuard guard;
    keyingState.cqLoopOn = false;
    keyingState.modeIndex = 1;  // SSB, Caps Lock readable (simulated): looked at each tick
  }
  cp::UseSimulatedShiftFlags(0);
  EXPECT_EQ(sleepAfterATick(), 1u);
  TogglePttByHand();  // frozen: only the main loop changes it
  EXPECT_EQ(sleepAfterATick(), 19u);
  TogglePttByHand();
  ThawCapsLock();
}

TEST_F(TicksTest, HelpKeepsTheIndicatorAndTheSaverStopsTheActivityTime) {
  // An indicator posted just before the help opened must not land on it.
  for (int i = 0; i < 6; ++i) SlowTick();
  SetHelpShown(true);
  SetActivityCounting(false);
  TogglePttByHand();
  SlowTicks(6);
  EXPECT_EQ(TextAt(4, 4, 18), " ");
  EXPECT_EQ(TextAt(71, 72, 1), "12");  // the clock runs on
  EXPECT_EQ(ActivityTicks(), 6u) << "only the ticks before the saver count";
  SetHelpShown(false);
  SetActivityCounting(true);
  TogglePttByHand();
}

// The tick thread's schedule on the test's own clock, sending through a
// 64.5 ms late tick and a 5 s stop (the grid moves later for both): the
// activity time still counts every slow tick of the monotonic clock,
// now / (11 x 5957 / 1 193 182 s), give or take the one in progress.
TEST_F(TicksTest, TheActivityTimeKeepsUpWithTheClockThroughLateTicksAndAStop) {
  const int64_t P = cp::kTickPeriodNs;
  InstallTicks();
  cp::ResetPumpClock();
  SetActivityTicks(0);
  QueueText("PARIS PARIS PARIS");
  int64_t now = 0;
  for (int step = 0; step < 4000; ++step) {
    now += P;
    if (step == 200) now += 64500000;
    if (step == 700) now += 5000000000;
    cp::PumpTicksUntil(now);
  }
  RemoveTicks();
  int64_t expected = static_cast<int64_t>(static_cast<__int128>(now) * 1193182 / (int64_t{5957} * 11 * 1000000000));
  EXPECT_NEAR(static_cast<double>(ActivityTicks()), static_cast<double>(expected), 1.0);
}

TEST_F(TicksTest, InstalledTimerRunsTheSlowTick) {
  InstallTicks();
  console::platform::PumpTicks(11 * 6);
  RemoveTicks();
  cp::Present();
  EXPECT_EQ(ActivityTicks(), 6u);
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
}

// A present that reads every cell, as the terminal's renderer does.
struct CellReader {
  std::atomic<unsigned> sum{0};
};
CellReader reader;
void ReadEveryCell() {
  unsigned s = 0;
  for (const cp::Cell& c : cp::screen.cells) s += c.ch;
  reader.sum = s;
}
bool NoKey(int, uint16_t*) { return false; }
void NoRestore() {}
constexpr cp::Backend kReadingBackend{"reading", ReadEveryCell, NoKey, NoRestore};

// The real timer thread runs the clock while the main thread draws over the
// clock's cells and presents, as a dialog does: ThreadSanitizer reports a
// race here unless the clock reaches the cells through the main thread.
TEST_F(TicksTest, TheTimerThreadHandsTheClockToTheMainThread) {
  cp::BindBackend(&kReadingBackend);
  ASSERT_FALSE(cp::TicksAreManual());
  InstallTicks();
  bool shown = false;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!shown && std::chrono::steady_clock::now() < give_up) {
    for (int x = 71; x <= 78; ++x) cp::CellAt(x - 1, 0).ch = '-';
    cp::Present();
    shown = TextAt(71, 78, 1) == "12:00:00";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  RemoveTicks();
  hl::Start();
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace korvant::testing
