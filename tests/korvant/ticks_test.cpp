#include "korvant/keyer/ticks.h"

#include <gtest/gtest.h>

#include "console/platform/timer.h"
#include "korvant/output/help.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

using console::platform::headless::TextAt;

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
  ticks.clockDivider = 0;
  for (int i = 0; i < 5; ++i) SlowTick();
  EXPECT_EQ(TextAt(71, 78, 1), std::string(8, ' '));
  SlowTick();
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
  EXPECT_EQ(TextAt(4, 4, 18), "R");
  EXPECT_EQ(ticks.activityTicks.load(), 6u);
  ticks.capsLockPtt = true;
  for (int i = 0; i < 6; ++i) SlowTick();
  EXPECT_EQ(TextAt(4, 4, 18), "T");
}

TEST_F(TicksTest, HelpKeepsTheIndicatorAndTheSaverStopsTheActivityTime) {
  Help.shown = true;
  ticks.activityEnabled = false;
  for (int i = 0; i < 6; ++i) SlowTick();
  EXPECT_EQ(TextAt(4, 4, 18), " ");
  EXPECT_EQ(TextAt(71, 72, 1), "12");  // the clock runs on
  EXPECT_EQ(ticks.activityTicks.load(), 0u);
  Help.shown = false;
  ticks.activityEnabled = true;
}

TEST_F(TicksTest, InstalledTimerRunsTheSlowTick) {
  InstallTicks();
  console::platform::PumpTicks(11 * 6);
  RemoveTicks();
  EXPECT_EQ(ticks.activityTicks.load(), 6u);
  EXPECT_EQ(TextAt(71, 78, 1), "12:00:00");
}

}  // namespace
}  // namespace korvant::testing
