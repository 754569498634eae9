#include "console/platform/radio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/headless.h"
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

// ---- the rotator's range

TEST(RotatorRange, TheBearingGoesIntoTheRotatorsOwnRange) {
  struct Case {
    double bearing, minAz, maxAz, current, want;
  };
  const Case cases[] = {
      {123, 0, 360, 0, 123},
      {353, -180, 180, 0, -7},    // west of north on a -180..180 rotator
      {180, -180, 180, 170, 180},  // both ends fit: the nearer one
      {180, -180, 180, -170, -180},
      {30, 0, 450, 0, 30},   // the overlap: from 0, the short way
      {30, 0, 450, 400, 390},  // from 400, on round through the overlap
      {80, 0, 450, 300, 440},
      {80, 0, 450, 200, 80},
      {-10, 0, 360, 0, 350},  // any bearing is taken modulo 360
      {725, 0, 360, 0, 5},
      {355, 0, 350, 100, 350},  // the dead zone: the nearer limit
      {2, 5, 355, 100, 5},
      {353, -180, 450, 0, -7},  // the range rotctld reported here
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(pf::BearingInRange(c.bearing, c.minAz, c.maxAz, c.current), c.want)
        << c.bearing << " in " << c.minAz << ".." << c.maxAz << " from " << c.current;
}

// ---- the devices, in-process (Hamlib's dummy models) with manual polls

class RadioControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::headless::Start();
    pf::UseManualRadioPolls(true);
  }
  void TearDown() override {
    pf::StopRadioControl();
    pf::StartRadioControl({}, {});
    pf::UseManualRadioPolls(false);
  }
  static pf::DeviceLinkSetting DummyRotator(double minAz, double maxAz) {
    pf::DeviceLinkSetting s;
    s.kind = LinkKind::Hamlib;
    s.model = 1;
    s.path = "/dev/null";
    s.conf = {{"min_az", std::to_string(minAz)}, {"max_az", std::to_string(maxAz)}};
    return s;
  }
  static pf::RadioSetting DummyRadio() {
    pf::RadioSetting s;
    s.kind = LinkKind::Hamlib;
    s.model = 1;
    s.path = "/dev/null";
    return s;
  }
  // Polls (on the test's own time line, half a second a round) until
  // `done`; the daemons answer in real time, so real time passes too.
  template <typename Done>
  static bool PollUntil(Done done, int64_t& now) {
    for (int i = 0; i < 400; ++i) {
      pf::PollRadioDevices(now += 500);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Polls (on the test's own time line) until the bearing read back is
  // within a degree of `want`; the dummy turns in real time.
  static bool WaitForBearing(double want, int64_t& now) {
    for (int i = 0; i < 400; ++i) {
      now += 1000;
      pf::PollRadioDevices(now);
      auto b = pf::AntennaBearing();
      if (b && std::fabs(std::remainder(*b - want, 360.0)) < 1.0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(RadioControlTest, AWestBearingTurnsTheShortWayOnARotatorOfMinus180To180) {
  pf::StartRadioControl(DummyRotator(-180, 180), {});
  int64_t now = 1000;
  pf::PollRadioDevices(now);
  ASSERT_TRUE(pf::RotatorConnected());
  EXPECT_EQ(pf::RotatorRange(), std::make_pair(-180.0, 180.0));
  EXPECT_FALSE(pf::AntennaTurning());
  pf::TurnAntenna(353);  // the dummy refuses 353 itself: it must be sent -7
  EXPECT_TRUE(pf::AntennaTurning());
  ASSERT_EQ(pf::AntennaTarget(), 353.0);
  pf::PollRadioDevices(now += 10);
  EXPECT_TRUE(pf::TakeRadioMessages().empty());
  EXPECT_TRUE(pf::AntennaTurning());
  ASSERT_TRUE(WaitForBearing(353, now));
  pf::PollRadioDevices(now += 1000);
  EXPECT_FALSE(pf::AntennaTurning());
  EXPECT_FALSE(pf::AntennaTarget());
}

TEST_F(RadioControlTest, StopEndsTheTurn) {
  pf::StartRadioControl(DummyRotator(0, 450), {});
  int64_t now = 1000;
  pf::PollRadioDevices(now);
  pf::TurnAntenna(200);
  pf::PollRadioDevices(now += 10);
  ASSERT_TRUE(pf::AntennaTurning());
  pf::StopAntenna();
  EXPECT_FALSE(pf::AntennaTurning());
  pf::PollRadioDevices(now += 10);
  EXPECT_FALSE(pf::AntennaTurning());
  EXPECT_TRUE(pf::TakeRadioMessages().empty());
}

TEST_F(RadioControlTest, TheRadiosFrequencyAndModeAreRead) {
  pf::StartRadioControl({}, DummyRadio());
  EXPECT_TRUE(pf::RadioConfigured());
  EXPECT_FALSE(pf::RotatorConfigured());
  pf::TurnAntenna(10);  // no rotator: nothing to turn
  EXPECT_FALSE(pf::AntennaTurning());
  int64_t now = 1000;
  pf::PollRadioDevices(now);
  ASSERT_TRUE(pf::RadioConnected());
  struct Case {
    int64_t hz;
    const char* mode;
    pf::RadioModeKind kind;
  };
  const Case cases[] = {
      {432'200'000, "CW", pf::RadioModeKind::Cw},   {144'300'000, "CWR", pf::RadioModeKind::Cw},
      {144'300'000, "USB", pf::RadioModeKind::Phone}, {50'150'000, "LSB", pf::RadioModeKind::Phone},
      {145'500'000, "FM", pf::RadioModeKind::Phone},  {144'100'000, "AM", pf::RadioModeKind::Other},
      {28'200'000, "PKTUSB", pf::RadioModeKind::Other},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pf::SetRadioForTest(c.hz, c.mode)) << c.mode;
    uint64_t before = pf::RadioReadings();
    pf::PollRadioDevices(now += 100);  // too soon: the last reading stands
    EXPECT_EQ(pf::RadioReadings(), before);
    pf::PollRadioDevices(now += 200);
    EXPECT_EQ(pf::RadioReadings(), before + 1);
    EXPECT_EQ(pf::RadioFrequency(), c.hz) << c.mode;
    EXPECT_EQ(pf::RadioMode(), c.kind) << c.mode;
  }
}

TEST_F(RadioControlTest, AModelHamlibDoesNotKnowIsReportedOnceAndNotRetried) {
  pf::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Hamlib;
  rotator.model = 987654;
  rotator.path = "/dev/null";
  pf::StartRadioControl(rotator, {});
  for (int64_t now = 0; now < 60000; now += 500) pf::PollRadioDevices(now);
  pf::TurnAntenna(90);
  pf::PollRadioDevices(70000);
  auto messages = pf::TakeRadioMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "ROTATOR: NO HAMLIB MODEL 987654");
  EXPECT_EQ(messages[1], "ROTATOR NOT CONNECTED");
  EXPECT_FALSE(pf::AntennaTurning());
}

// A range no rotator has (a damaged daemon, a wrong setting) would make the
// positions of a bearing countless: the rotator is not used, and says why.
TEST_F(RadioControlTest, ARotatorRangeOfNoRealRotatorIsRefusedOnceAndNotUsed) {
  struct Case {
    double minAz, maxAz;
    const char* message;
  };
  const Case cases[] = {
      {-1e20, 1e20, "ROTATOR: RANGE -HUGE TO HUGE NOT USABLE"},
      {0, INFINITY, "ROTATOR: RANGE 0 TO INF NOT USABLE"},
      {-INFINITY, 360, "ROTATOR: RANGE -INF TO 360 NOT USABLE"},
      {-180, 541, "ROTATOR: RANGE -180 TO 541 NOT USABLE"},  // just over two turns
  };
  for (const Case& c : cases) {
    pf::StartRadioControl(DummyRotator(c.minAz, c.maxAz), {});
    for (int64_t now = 0; now < 60000; now += 500) pf::PollRadioDevices(now);
    ASSERT_FALSE(pf::RotatorConnected()) << c.message;
    EXPECT_EQ(pf::TakeRadioMessages(), std::vector<std::string>{c.message});
    pf::TurnAntenna(90);
    pf::PollRadioDevices(70000);
    EXPECT_EQ(pf::TakeRadioMessages(), std::vector<std::string>{"ROTATOR NOT CONNECTED"}) << c.message;
    EXPECT_FALSE(pf::AntennaTurning()) << c.message;
    pf::StopRadioControl();
  }
  // Two whole turns are a range some rotators have.
  pf::StartRadioControl(DummyRotator(-180, 540), {});
  pf::PollRadioDevices(1000);
  EXPECT_TRUE(pf::RotatorConnected());
  EXPECT_EQ(pf::RotatorRange(), std::make_pair(-180.0, 540.0));
  EXPECT_TRUE(pf::TakeRadioMessages().empty());
}

// ---- a daemon that goes away and comes back (rotctld, rigctld)

using testsupport::FreePort;
using Daemon = testsupport::HamlibDaemon;

TEST_F(RadioControlTest, ALostDaemonIsReportedOnceRetriedQuietlyAndItsReturnReported) {
  if (!testsupport::HaveHamlibDaemons()) GTEST_SKIP() << "rotctld / rigctld are not installed (libhamlib-utils)";
  int rotPort = FreePort(), rigPort = FreePort();
  pf::PlatformSettings s;
  ASSERT_TRUE(pf::ParseSettings("ROTATOR = rotctld:127.0.0.1:" + std::to_string(rotPort) +
                                    "\nRADIO = rigctld:127.0.0.1:" + std::to_string(rigPort) + "\n",
                                s)
                  .empty());
  auto rigd = std::make_unique<Daemon>("rigctld", rigPort);
  pf::StartRadioControl(s.rotator, s.radio);
  int64_t now = 0;
  // A rigctld that has only just started refuses some opens: the count
  // starts once the radio is up. A refused open in that time is the
  // ordinary report and its reconnection, nothing more.
  ASSERT_TRUE(PollUntil([] { return pf::RadioConnected(); }, now));
  auto early = pf::TakeRadioMessages();
  EXPECT_EQ(std::erase(early, "ROTATOR NOT ANSWERING - RETRYING"), 1u);
  if (!early.empty()) {
    EXPECT_EQ(early, (std::vector<std::string>{"RADIO NOT ANSWERING - RETRYING", "RADIO CONNECTED"}));
  }
  // No rotctld yet: one report, however often it is tried; the one of the
  // radio's wait counts with these.
  for (int i = 0; i < 40; ++i) pf::PollRadioDevices(now += 500);
  EXPECT_EQ(pf::TakeRadioMessages(), std::vector<std::string>{});
  EXPECT_FALSE(pf::RotatorConnected());
  EXPECT_TRUE(pf::RadioConnected());
  EXPECT_EQ(pf::RadioFrequency(), 145'000'000);  // the dummy's own start
  {
    Daemon rotd("rotctld", rotPort);
    ASSERT_TRUE(PollUntil([] { return pf::RotatorConnected(); }, now));
    EXPECT_EQ(pf::TakeRadioMessages(), std::vector<std::string>{"ROTATOR CONNECTED"});
    EXPECT_TRUE(pf::AntennaBearing().has_value());
  }
  rigd.reset();
  for (int i = 0; i < 40; ++i) pf::PollRadioDevices(now += 500);
  // each once; which comes first depends on where the rotator's slower
  // polls fall
  auto lost = pf::TakeRadioMessages();
  std::sort(lost.begin(), lost.end());
  EXPECT_EQ(lost, (std::vector<std::string>{"RADIO NOT ANSWERING - RETRYING", "ROTATOR NOT ANSWERING - RETRYING"}));
  EXPECT_FALSE(pf::RotatorConnected());
  EXPECT_FALSE(pf::RadioConnected());
  EXPECT_EQ(pf::RadioFrequency(), 0);
  EXPECT_FALSE(pf::AntennaBearing());
  Daemon rotd("rotctld", rotPort);
  ASSERT_TRUE(PollUntil([] { return pf::RotatorConnected(); }, now));
  // and the radio, still without its daemon, is retried without a word
  for (int i = 0; i < 8; ++i) pf::PollRadioDevices(now += 500);
  EXPECT_EQ(pf::TakeRadioMessages(), std::vector<std::string>{"ROTATOR CONNECTED AGAIN"});
}

// ---- the device thread (no manual polls)

TEST(RadioThread, PollsOnItsOwnAndStops) {
  pf::UseManualRadioPolls(false);
  pf::BindBackend(nullptr);  // headless would mean manual polls
  pf::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Hamlib;
  rotator.model = 1;
  rotator.path = "/dev/null";
  pf::RadioSetting radio;
  radio.kind = LinkKind::Hamlib;
  radio.model = 1;
  radio.path = "/dev/null";
  pf::StartRadioControl(rotator, radio);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pf::RadioReadings() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(pf::RadioReadings(), 3u);
  EXPECT_EQ(pf::RadioFrequency(), 145'000'000);
  pf::TurnAntenna(3);
  while (pf::AntennaTurning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pf::AntennaTurning());
  ASSERT_TRUE(pf::AntennaBearing());
  EXPECT_NEAR(*pf::AntennaBearing(), 3.0, 2.0);
  pf::StopRadioControl();
  uint64_t readings = pf::RadioReadings();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(pf::RadioReadings(), readings);
  pf::StartRadioControl({}, {});
}

TEST(RadioThread, ADaemonHostThatSwallowsConnectionsHoldsUpNeitherTheRadioNorTheStop) {
  pf::UseManualRadioPolls(false);
  pf::BindBackend(nullptr);
  testsupport::SwallowingListener host;
  pf::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Daemon;
  rotator.model = pf::kRotctldModel;
  rotator.path = "127.0.0.1:" + std::to_string(host.port);
  pf::RadioSetting radio;
  radio.kind = LinkKind::Hamlib;
  radio.model = 1;
  radio.path = "/dev/null";
  pf::StartRadioControl(rotator, radio);
  // A connect left to the kernel would hold the thread for two minutes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pf::RadioReadings() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(pf::RadioReadings(), 3u);
  std::vector<std::string> messages;
  while (messages.empty() && std::chrono::steady_clock::now() < deadline) {
    messages = pf::TakeRadioMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(messages, std::vector<std::string>{"ROTATOR NOT ANSWERING - RETRYING"});
  EXPECT_FALSE(pf::RotatorConnected());
  pf::StopRadioControl();
  pf::StartRadioControl({}, {});
}

}  // namespace
