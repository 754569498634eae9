/*
 * Drives the table of calls that HamlibDevices returns, first against Hamlib's dummy rig and
 * rotator and then with libraries that cannot serve. prepare loads the library and returns an
 * empty text or the reason for failure; the open calls hand back an opaque pointer that the other
 * calls take until the matching close. The library choice is shared by the process, so the second
 * test has to restore it.
 */
#include "console/platform/radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/settings.h"
#include "tests/hamlib_daemon.h"

namespace cp = console::platform;

namespace {

using cp::LinkKind;

// ---- the adapter, on Hamlib's in-process dummies

TEST(HamlibAdapter, OpensReadsSetsAndClosesTheDummies) {
  const cp::RadioDeviceCalls& hl = cp::HamlibDevices();
  ASSERT_EQ(hl.prepare(), "");
  cp::DeviceLinkSetting s;
  s.kind = LinkKind::Hamlib;
  s.model = 1;
  s.path = "/dev/null";
  void* rig = nullptr;
  ASSERT_EQ(hl.openRig(s, &rig), cp::kDeviceOk);
  ASSERT_NE(rig, nullptr);
  ASSERT_EQ(hl.setRig(rig, 432'200'000, "CWR"), cp::kDeviceOk);
  int64_t hz = 0;
  std::string mode;
  ASSERT_EQ(hl.readRig(rig, &hz, &mode), cp::kDeviceOk);
  EXPECT_EQ(hz, 432'200'000);
  EXPECT_EQ(mode, "CWR");
  hl.closeRig(rig);

  // These limits replace the rotator's own and come back through minAz and maxAz. They decide the
  // two moves below: 500 lies beyond 450 and is refused, -7 lies between -180 and 450 and is
  // taken.
  s.conf = {{"min_az", "-180"}, {"max_az", "450"}};
  void* rot = nullptr;
  double minAz = 0, maxAz = 0;
  ASSERT_EQ(hl.openRotator(s, &rot, &minAz, &maxAz), cp::kDeviceOk);
  EXPECT_EQ(minAz, -180.0);
  EXPECT_EQ(maxAz, 450.0);
  EXPECT_EQ(hl.setPosition(rot, 500, 0), cp::kDeviceInvalid);  // outside its range
  EXPECT_EQ(hl.setPosition(rot, -7, 0), cp::kDeviceOk);
  double az = 99, el = 99;
  EXPECT_EQ(hl.getPosition(rot, &az, &el), cp::kDeviceOk);
  EXPECT_EQ(hl.stopRotator(rot), cp::kDeviceOk);
  hl.closeRotator(rot);

  s.model = 987654;
  EXPECT_EQ(hl.openRig(s, &rig), cp::kDeviceNoModel);
  EXPECT_EQ(hl.openRotator(s, &rot, &minAz, &maxAz), cp::kDeviceNoModel);
  // A free port has no listener, so the connection fails; the address after it has no port to try.
  EXPECT_FALSE(hl.answers("127.0.0.1:" + std::to_string(testsupport::FreePort())));
  EXPECT_FALSE(hl.answers("no-port-given"));
}

// Hamlib is loaded, not linked: without it (or with a library that is not
// Hamlib) the adapter says why, the same each time, and opens nothing.
TEST(HamlibAdapter, AMissingOrForeignLibraryIsToldAndNothingOpens) {
  struct Case {
    const char* soname;
    std::string told;
  };
  const Case cases[] = {
      {"libkorvant-no-such-hamlib.so.4", "Hamlib (libkorvant-no-such-hamlib.so.4) is not installed: install libhamlib4"},
      {"libm.so.6", "Hamlib (libm.so.6) lacks rig_set_debug: too old"},
  };
  // The table is fetched once and used across every change of library below, so its calls must
  // follow the current choice.
  const cp::RadioDeviceCalls& hl = cp::HamlibDevices();
  cp::DeviceLinkSetting s;
  s.kind = LinkKind::Hamlib;
  s.model = 1;
  s.path = "/dev/null";
  for (const Case& c : cases) {
    cp::UseHamlibLibrary(c.soname);
    EXPECT_EQ(hl.prepare(), c.told);
    EXPECT_EQ(hl.prepare(), c.told);
    // Both pointers start out non-null, so the checks for nullptr prove that a failed open clears
    // them and does not just leave them alone.
    void* rig = &s;
    void* rot = &s;
    double minAz = 0, maxAz = 0;
    EXPECT_EQ(hl.openRig(s, &rig), cp::kDeviceNoLibrary) << c.soname;
    EXPECT_EQ(rig, nullptr);
    EXPECT_EQ(hl.openRotator(s, &rot, &minAz, &maxAz), cp::kDeviceNoLibrary) << c.soname;
    EXPECT_EQ(rot, nullptr);
  }
  // and Hamlib's own again, as the test before found it
  cp::UseHamlibLibrary("");
  EXPECT_EQ(hl.prepare(), "");
  void* rig = nullptr;
  ASSERT_EQ(hl.openRig(s, &rig), cp::kDeviceOk);
  hl.closeRig(rig);
}

}  // namespace
