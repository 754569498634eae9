#include "console/platform/shiftflags.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace pf = console::platform;

namespace {

TEST(ShiftFlags, WithoutAConsoleOrXServerCapsLockReadsOff) {
  std::string source = pf::ShiftFlagsSource();
  if (source != "none") GTEST_SKIP() << "running with a keyboard source: " << source;
  EXPECT_EQ(pf::ShiftFlags(), 0);
  pf::ClearCapsLock();  // harmless
  EXPECT_EQ(pf::ShiftFlags(), 0);
}

// The source is chosen once per process: a child of its own.
TEST(ShiftFlagsDeathTest, AnXServerThatIsNotThereMeansOff) {
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":97", 1);
        bool off = std::string(pf::ShiftFlagsSource()) != "x11" && (pf::ShiftFlags() & pf::kShiftCapsLock) == 0;
        pf::ClearCapsLock();
        std::exit(off ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ShiftFlags, SimulatedCapsLockIsBitSixAndIsCleared) {
  pf::UseSimulatedShiftFlags(pf::kShiftCapsLock | 0x03);  // with both shift keys
  EXPECT_EQ(pf::ShiftFlags(), 0x43);
  pf::ClearCapsLock();
  EXPECT_EQ(pf::ShiftFlags(), 0x03) << "only Caps Lock is cleared";
  EXPECT_STREQ(pf::ShiftFlagsSource(), "simulated");
}

}  // namespace
