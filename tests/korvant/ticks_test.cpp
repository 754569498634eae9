#include "korvant/engine/keyer/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/platform/backend.h"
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

TEST_F(TicksTest, ClockAndIndicatorEverySixthTick) {
  keyingState.clockDivider = 0;
  SlowTicks(5);
  EXPECT_EQ(TextAt(71, 78, 1), std::string(8, ' '));
  SlowTick();
  EXPECT_EQ(TextAt(71, 78, 1), std::string(8, ' ')) << "posted, not drawn before the present";
  cp::Present();
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
  EXPECT_EQ(TextAt(4, 4, 18), "R");
  EXPECT_EQ(ActivityTicks(), 6u);
  TogglePttByHand();  // "#": PTT by hand
  SlowTicks(6);
  EXPECT_EQ(TextAt(4, 4, 18), "T");
  TogglePttByHand();
  QueueText("E");
  SlowTicks(6);
  EXPECT_EQ(TextAt(4, 4, 18), "T") << "text waiting to be sent";
}

TEST_F(TicksTest, HelpKeepsTheIndicatorAndTheSaverStopsTheActivityTime) {
  // An indicator posted just before the help opened must not land on it.
  keyingState.clockDivider = 0;
  for (int i = 0; i < 6; ++i) SlowTick();
  SetHelpShown(true);
  SetActivityCounting(false);
  SlowTicks(6);
  EXPECT_EQ(TextAt(4, 4, 18), " ");
  EXPECT_EQ(TextAt(71, 72, 1), "12");  // the clock runs on
  EXPECT_EQ(ActivityTicks(), 6u) << "only the ticks before the saver count";
  SetHelpShown(false);
  SetActivityCounting(true);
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
