#include "console/platform/radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/settings.h"
#include "tests/hamlib_daemon.h"

namespace pf = console::platform;

namespace {

using pf::LinkKind;

// ---- DEVICES.CFG

TEST(RadioSettings, ParsesTheRotatorAndRadioLines) {
  pf::PlatformSettings s;
  auto problems = pf::ParseSettings(
      "ROTATOR = hamlib:603:/dev/ttyUSB1:9600\n"
      "RADIO = rigctld:shack-pc:4600\n"
      "radio.follow = mode\n"
      "RADIO.OFFSET.144 = 116\n"
      "RADIO.OFFSET.1296 = 1152.5\n"
      "RADIO.OFFSET.10g = -0.25\n",
      s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.rotator.kind, LinkKind::Hamlib);
  EXPECT_EQ(s.rotator.model, 603);
  EXPECT_EQ(s.rotator.path, "/dev/ttyUSB1");
  EXPECT_EQ(s.rotator.speed, 9600);
  EXPECT_EQ(s.radio.kind, LinkKind::Daemon);
  EXPECT_EQ(s.radio.model, pf::kRigctldModel);
  EXPECT_EQ(s.radio.path, "shack-pc:4600");
  EXPECT_FALSE(s.radio.followBand);
  EXPECT_TRUE(s.radio.followMode);
  EXPECT_EQ(s.radio.offsetMhz[1], 116.0);
  EXPECT_EQ(s.radio.offsetMhz[3], 1152.5);
  EXPECT_EQ(s.radio.offsetMhz[7], -0.25);
  EXPECT_EQ(s.radio.offsetMhz[2], 0.0);
}

TEST(RadioSettings, DefaultsAndTheDaemonPorts) {
  struct Case {
    const char* text;
    LinkKind rotator, radio;
    const char* rotatorPath;
    const char* radioPath;
    int speed;
  };
  const Case cases[] = {
      {"", LinkKind::Off, LinkKind::Off, "", "", 0},
      {"ROTATOR = rotctld:localhost\nRADIO = rigctld:127.0.0.1\n", LinkKind::Daemon, LinkKind::Daemon,
       "localhost:4533", "127.0.0.1:4532", 0},
      // a by-path device holds colons of its own: no speed there
      {"RADIO = hamlib:1035:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n", LinkKind::Off,
       LinkKind::Hamlib, "", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 0},
      {"RADIO = hamlib:1:/dev/null:38400\nROTATOR = off\n", LinkKind::Off, LinkKind::Hamlib, "", "/dev/null", 38400},
  };
  for (const Case& c : cases) {
    pf::PlatformSettings s;
    auto problems = pf::ParseSettings(c.text, s);
    EXPECT_TRUE(problems.empty()) << c.text;
    EXPECT_EQ(s.rotator.kind, c.rotator) << c.text;
    EXPECT_EQ(s.radio.kind, c.radio) << c.text;
    EXPECT_EQ(s.rotator.path, c.rotatorPath) << c.text;
    EXPECT_EQ(s.radio.path, c.radioPath) << c.text;
    EXPECT_EQ(s.radio.speed, c.speed) << c.text;
    EXPECT_TRUE(s.radio.followBand && s.radio.followMode) << c.text;
  }
}

TEST(RadioSettings, FaultyLinesAreReportedAndIgnored) {
  struct Case {
    const char* line;
    const char* inMessage;
  };
  const Case cases[] = {
      {"ROTATOR = rigctld:localhost", "ROTATOR takes"},
      {"ROTATOR = hamlib:x:/dev/ttyS0", "ROTATOR takes"},
      {"ROTATOR = hamlib:603", "ROTATOR takes"},
      {"ROTATOR = hamlib:603:ttyS0", "ROTATOR takes"},
      {"ROTATOR = rotctld:", "ROTATOR takes"},
      {"ROTATOR = rotctld:host:99999", "ROTATOR takes"},
      {"ROTATOR = rotctld:host;rm -rf", "ROTATOR takes"},
      {"RADIO = hamlib:0:/dev/ttyS0", "RADIO takes"},
      {"RADIO = /dev/ttyUSB0", "RADIO takes"},
      {"RADIO.FOLLOW = frequency", "RADIO.FOLLOW takes"},
      {"RADIO.FOLLOW = band,", "RADIO.FOLLOW takes"},
      {"RADIO.OFFSET.28 = 116", "no band 28"},
      {"RADIO.OFFSET.144 = 116 MHz", "takes the offset in MHz"},
      {"RADIO.OFFSET.144 =", "takes the offset in MHz"},
      {"RADIO.SPEED = 9600", "unknown setting RADIO.SPEED"},
      {"ROTATOR.LIMITS = 450", "unknown setting ROTATOR.LIMITS"},
  };
  for (const Case& c : cases) {
    pf::PlatformSettings s;
    s.radio.offsetMhz[1] = 7;
    auto problems = pf::ParseSettings(std::string("RADIO = rigctld:a\n") + c.line + "\n", s);
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_NE(problems[0].find("line 2: "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.inMessage), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("(line ignored)"), std::string::npos) << problems[0];
    // the rest of the file still counts; the faulty line changed nothing
    EXPECT_EQ(s.radio.path, "a:4532") << c.line;
    EXPECT_EQ(s.rotator.kind, LinkKind::Off) << c.line;
    EXPECT_TRUE(s.radio.followBand && s.radio.followMode) << c.line;
    EXPECT_EQ(s.radio.offsetMhz[1], 7.0) << c.line;
  }
}

// ---- the adapter, on Hamlib's in-process dummies

TEST(HamlibAdapter, OpensReadsSetsAndClosesTheDummies) {
  const pf::RadioDeviceCalls& hl = pf::HamlibDevices();
  hl.prepare();
  pf::DeviceLinkSetting s;
  s.kind = LinkKind::Hamlib;
  s.model = 1;
  s.path = "/dev/null";
  void* rig = nullptr;
  ASSERT_EQ(hl.openRig(s, &rig), pf::kDeviceOk);
  ASSERT_NE(rig, nullptr);
  ASSERT_EQ(hl.setRig(rig, 432'200'000, "CWR"), pf::kDeviceOk);
  int64_t hz = 0;
  std::string mode;
  ASSERT_EQ(hl.readRig(rig, &hz, &mode), pf::kDeviceOk);
  EXPECT_EQ(hz, 432'200'000);
  EXPECT_EQ(mode, "CWR");
  hl.closeRig(rig);

  s.conf = {{"min_az", "-180"}, {"max_az", "450"}};
  void* rot = nullptr;
  double minAz = 0, maxAz = 0;
  ASSERT_EQ(hl.openRotator(s, &rot, &minAz, &maxAz), pf::kDeviceOk);
  EXPECT_EQ(minAz, -180.0);
  EXPECT_EQ(maxAz, 450.0);
  EXPECT_EQ(hl.setPosition(rot, 500, 0), pf::kDeviceInvalid);  // outside its range
  EXPECT_EQ(hl.setPosition(rot, -7, 0), pf::kDeviceOk);
  double az = 99, el = 99;
  EXPECT_EQ(hl.getPosition(rot, &az, &el), pf::kDeviceOk);
  EXPECT_EQ(hl.stopRotator(rot), pf::kDeviceOk);
  hl.closeRotator(rot);

  s.model = 987654;
  EXPECT_EQ(hl.openRig(s, &rig), pf::kDeviceNoModel);
  EXPECT_EQ(hl.openRotator(s, &rot, &minAz, &maxAz), pf::kDeviceNoModel);
  EXPECT_FALSE(hl.answers("127.0.0.1:" + std::to_string(testsupport::FreePort())));
  EXPECT_FALSE(hl.answers("no-port-given"));
}

}  // namespace
