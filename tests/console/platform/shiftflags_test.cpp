/*
 * Checks the keyboard shift flags and the clearing of Caps Lock, with no keyboard source, with an
 * X display that cannot be reached, and with simulated flags.
 */
#include "console/platform/shiftflags.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace cp = console::platform;

namespace {

TEST(ShiftFlags, WithoutAConsoleOrXServerCapsLockReadsOff) {
  std::string source = cp::ShiftFlagsSource();
  if (source != "none") GTEST_SKIP() << "running with a keyboard source: " << source;
  EXPECT_EQ(cp::ShiftFlags(), 0);
  cp::ClearCapsLock();  // harmless
  EXPECT_EQ(cp::ShiftFlags(), 0);
}

// The source is chosen once per process: a child of its own.
TEST(ShiftFlagsDeathTest, AnXServerThatIsNotThereMeansOff) {
  // The display variable is set in the child only and its exit code carries the result back, so
  // the parent's choice of source stays untouched.
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":97", 1);
        bool off = std::string(cp::ShiftFlagsSource()) != "x11" && (cp::ShiftFlags() & cp::kShiftCapsLock) == 0;
        cp::ClearCapsLock();
        std::exit(off ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ShiftFlags, SimulatedCapsLockIsBitSixAndIsCleared) {
  // Bit 0x40 with 0x03 gives 0x43, and clearing leaves 0x03. Nothing here ends the simulation, so
  // this test comes after the one that needs the real source.
  cp::UseSimulatedShiftFlags(cp::kShiftCapsLock | 0x03);  // with both shift keys
  EXPECT_EQ(cp::ShiftFlags(), 0x43);
  cp::ClearCapsLock();
  EXPECT_EQ(cp::ShiftFlags(), 0x03) << "only Caps Lock is cleared";
  EXPECT_STREQ(cp::ShiftFlagsSource(), "simulated");
}

}  // namespace
