// The radio engine on Hamlib's own in-process dummies and on real rotctld /
// rigctld daemons: the policy and the adapter together.
#include "korvant/engine/radio/radio.h"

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
#include "korvant/data/devicesfile.h"
#include "tests/hamlib_daemon.h"

namespace cp = console::platform;
namespace kr = korvant;

namespace {

using cp::LinkKind;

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
    EXPECT_DOUBLE_EQ(kr::BearingInRange(c.bearing, c.minAz, c.maxAz, c.current), c.want)
        << c.bearing << " in " << c.minAz << ".." << c.maxAz << " from " << c.current;
}

// ---- the devices, in-process (Hamlib's dummy models) with manual polls

class RadioControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cp::headless::Start();
    kr::UseManualRadioPolls(true);
  }
  void TearDown() override {
    kr::StopRadioControl();
    kr::StartRadioControl({}, {});
    kr::UseManualRadioPolls(false);
  }
  static cp::DeviceLinkSetting DummyRotator(double minAz, double maxAz) {
    cp::DeviceLinkSetting s;
    s.kind = LinkKind::Hamlib;
    s.model = 1;
    s.path = "/dev/null";
    s.conf = {{"min_az", std::to_string(minAz)}, {"max_az", std::to_string(maxAz)}};
    return s;
  }
  static cp::RadioSetting DummyRadio() {
    cp::RadioSetting s;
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
      kr::PollRadioDevices(now += 500);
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
      kr::PollRadioDevices(now);
      auto b = kr::AntennaBearing();
      if (b && std::fabs(std::remainder(*b - want, 360.0)) < 1.0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(RadioControlTest, AWestBearingTurnsTheShortWayOnARotatorOfMinus180To180) {
  kr::StartRadioControl(DummyRotator(-180, 180), {});
  int64_t now = 1000;
  kr::PollRadioDevices(now);
  ASSERT_TRUE(kr::RotatorConnected());
  EXPECT_EQ(kr::RotatorRange(), std::make_pair(-180.0, 180.0));
  EXPECT_FALSE(kr::AntennaTurning());
  kr::TurnAntenna(353);  // the dummy refuses 353 itself: it must be sent -7
  EXPECT_TRUE(kr::AntennaTurning());
  ASSERT_EQ(kr::AntennaTarget(), 353.0);
  kr::PollRadioDevices(now += 10);
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
  EXPECT_TRUE(kr::AntennaTurning());
  ASSERT_TRUE(WaitForBearing(353, now));
  kr::PollRadioDevices(now += 1000);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_FALSE(kr::AntennaTarget());
}

TEST_F(RadioControlTest, StopEndsTheTurn) {
  kr::StartRadioControl(DummyRotator(0, 450), {});
  int64_t now = 1000;
  kr::PollRadioDevices(now);
  kr::TurnAntenna(200);
  kr::PollRadioDevices(now += 10);
  ASSERT_TRUE(kr::AntennaTurning());
  kr::StopAntenna();
  EXPECT_FALSE(kr::AntennaTurning());
  kr::PollRadioDevices(now += 10);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
}

TEST_F(RadioControlTest, TheRadiosFrequencyAndModeAreRead) {
  kr::StartRadioControl({}, DummyRadio());
  EXPECT_TRUE(kr::RadioConfigured());
  EXPECT_FALSE(kr::RotatorConfigured());
  kr::TurnAntenna(10);  // no rotator: nothing to turn
  EXPECT_FALSE(kr::AntennaTurning());
  int64_t now = 1000;
  kr::PollRadioDevices(now);
  ASSERT_TRUE(kr::RadioConnected());
  struct Case {
    int64_t hz;
    const char* mode;
    kr::RadioModeKind kind;
  };
  const Case cases[] = {
      {432'200'000, "CW", kr::RadioModeKind::Cw},   {144'300'000, "CWR", kr::RadioModeKind::Cw},
      {144'300'000, "USB", kr::RadioModeKind::Phone}, {50'150'000, "LSB", kr::RadioModeKind::Phone},
      {145'500'000, "FM", kr::RadioModeKind::Phone},  {144'100'000, "AM", kr::RadioModeKind::Other},
      {28'200'000, "PKTUSB", kr::RadioModeKind::Other},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kr::SetRadioForTest(c.hz, c.mode)) << c.mode;
    uint64_t before = kr::RadioReadings();
    kr::PollRadioDevices(now += 100);  // too soon: the last reading stands
    EXPECT_EQ(kr::RadioReadings(), before);
    kr::PollRadioDevices(now += 200);
    EXPECT_EQ(kr::RadioReadings(), before + 1);
    EXPECT_EQ(kr::RadioFrequency(), c.hz) << c.mode;
    EXPECT_EQ(kr::RadioMode(), c.kind) << c.mode;
  }
}

TEST_F(RadioControlTest, AModelHamlibDoesNotKnowIsReportedOnceAndNotRetried) {
  cp::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Hamlib;
  rotator.model = 987654;
  rotator.path = "/dev/null";
  kr::StartRadioControl(rotator, {});
  for (int64_t now = 0; now < 60000; now += 500) kr::PollRadioDevices(now);
  kr::TurnAntenna(90);
  kr::PollRadioDevices(70000);
  auto messages = kr::TakeRadioMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "ROTATOR: NO HAMLIB MODEL 987654");
  EXPECT_EQ(messages[1], "ROTATOR NOT CONNECTED");
  EXPECT_FALSE(kr::AntennaTurning());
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
    kr::StartRadioControl(DummyRotator(c.minAz, c.maxAz), {});
    for (int64_t now = 0; now < 60000; now += 500) kr::PollRadioDevices(now);
    ASSERT_FALSE(kr::RotatorConnected()) << c.message;
    EXPECT_EQ(kr::TakeRadioMessages(), std::vector<std::string>{c.message});
    kr::TurnAntenna(90);
    kr::PollRadioDevices(70000);
    EXPECT_EQ(kr::TakeRadioMessages(), std::vector<std::string>{"ROTATOR NOT CONNECTED"}) << c.message;
    EXPECT_FALSE(kr::AntennaTurning()) << c.message;
    kr::StopRadioControl();
  }
  // Two whole turns are a range some rotators have.
  kr::StartRadioControl(DummyRotator(-180, 540), {});
  kr::PollRadioDevices(1000);
  EXPECT_TRUE(kr::RotatorConnected());
  EXPECT_EQ(kr::RotatorRange(), std::make_pair(-180.0, 540.0));
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
}

// ---- a daemon that goes away and comes back (rotctld, rigctld)

using testsupport::FreePort;
using Daemon = testsupport::HamlibDaemon;

TEST_F(RadioControlTest, ALostDaemonIsReportedOnceRetriedQuietlyAndItsReturnReported) {
  if (!testsupport::HaveHamlibDaemons()) GTEST_SKIP() << "rotctld / rigctld are not installed (libhamlib-utils)";
  int rotPort = FreePort(), rigPort = FreePort();
  cp::PlatformSettings s;
  ASSERT_TRUE(korvant::ParseDevicesFile("ROTATOR = rotctld:127.0.0.1:" + std::to_string(rotPort) +
                                    "\nRADIO = rigctld:127.0.0.1:" + std::to_string(rigPort) + "\n",
                                s)
                  .empty());
  auto rigd = std::make_unique<Daemon>("rigctld", rigPort);
  kr::StartRadioControl(s.rotator, s.radio);
  int64_t now = 0;
  // A rigctld that has only just started refuses some opens: the count
  // starts once the radio is up. A refused open in that time is the
  // ordinary report and its reconnection, nothing more.
  ASSERT_TRUE(PollUntil([] { return kr::RadioConnected(); }, now));
  auto early = kr::TakeRadioMessages();
  EXPECT_EQ(std::erase(early, "ROTATOR NOT ANSWERING - RETRYING"), 1u);
  if (!early.empty()) {
    EXPECT_EQ(early, (std::vector<std::string>{"RADIO NOT ANSWERING - RETRYING", "RADIO CONNECTED"}));
  }
  // No rotctld yet: one report, however often it is tried; the one of the
  // radio's wait counts with these.
  for (int i = 0; i < 40; ++i) kr::PollRadioDevices(now += 500);
  EXPECT_EQ(kr::TakeRadioMessages(), std::vector<std::string>{});
  EXPECT_FALSE(kr::RotatorConnected());
  EXPECT_TRUE(kr::RadioConnected());
  EXPECT_EQ(kr::RadioFrequency(), 145'000'000);  // the dummy's own start
  {
    Daemon rotd("rotctld", rotPort);
    ASSERT_TRUE(PollUntil([] { return kr::RotatorConnected(); }, now));
    EXPECT_EQ(kr::TakeRadioMessages(), std::vector<std::string>{"ROTATOR CONNECTED"});
    EXPECT_TRUE(kr::AntennaBearing().has_value());
  }
  rigd.reset();
  for (int i = 0; i < 40; ++i) kr::PollRadioDevices(now += 500);
  // each once; which comes first depends on where the rotator's slower
  // polls fall
  auto lost = kr::TakeRadioMessages();
  std::sort(lost.begin(), lost.end());
  EXPECT_EQ(lost, (std::vector<std::string>{"RADIO NOT ANSWERING - RETRYING", "ROTATOR NOT ANSWERING - RETRYING"}));
  EXPECT_FALSE(kr::RotatorConnected());
  EXPECT_FALSE(kr::RadioConnected());
  EXPECT_EQ(kr::RadioFrequency(), 0);
  EXPECT_FALSE(kr::AntennaBearing());
  Daemon rotd("rotctld", rotPort);
  ASSERT_TRUE(PollUntil([] { return kr::RotatorConnected(); }, now));
  // and the radio, still without its daemon, is retried without a word
  for (int i = 0; i < 8; ++i) kr::PollRadioDevices(now += 500);
  EXPECT_EQ(kr::TakeRadioMessages(), std::vector<std::string>{"ROTATOR CONNECTED AGAIN"});
}

// ---- the device thread (no manual polls)

TEST(RadioThread, PollsOnItsOwnAndStops) {
  kr::UseManualRadioPolls(false);
  cp::BindBackend(nullptr);  // headless would mean manual polls
  cp::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Hamlib;
  rotator.model = 1;
  rotator.path = "/dev/null";
  cp::RadioSetting radio;
  radio.kind = LinkKind::Hamlib;
  radio.model = 1;
  radio.path = "/dev/null";
  kr::StartRadioControl(rotator, radio);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (kr::RadioReadings() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(kr::RadioReadings(), 3u);
  EXPECT_EQ(kr::RadioFrequency(), 145'000'000);
  kr::TurnAntenna(3);
  while (kr::AntennaTurning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(kr::AntennaTurning());
  ASSERT_TRUE(kr::AntennaBearing());
  EXPECT_NEAR(*kr::AntennaBearing(), 3.0, 2.0);
  kr::StopRadioControl();
  uint64_t readings = kr::RadioReadings();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(kr::RadioReadings(), readings);
  kr::StartRadioControl({}, {});
}

TEST(RadioThread, ADaemonHostThatSwallowsConnectionsHoldsUpNeitherTheRadioNorTheStop) {
  kr::UseManualRadioPolls(false);
  cp::BindBackend(nullptr);
  testsupport::SwallowingListener host;
  cp::DeviceLinkSetting rotator;
  rotator.kind = LinkKind::Daemon;
  rotator.model = cp::kRotctldModel;
  rotator.path = "127.0.0.1:" + std::to_string(host.port);
  cp::RadioSetting radio;
  radio.kind = LinkKind::Hamlib;
  radio.model = 1;
  radio.path = "/dev/null";
  kr::StartRadioControl(rotator, radio);
  // A connect left to the kernel would hold the thread for two minutes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (kr::RadioReadings() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(kr::RadioReadings(), 3u);
  std::vector<std::string> messages;
  while (messages.empty() && std::chrono::steady_clock::now() < deadline) {
    messages = kr::TakeRadioMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(messages, std::vector<std::string>{"ROTATOR NOT ANSWERING - RETRYING"});
  EXPECT_FALSE(kr::RotatorConnected());
  kr::StopRadioControl();
  kr::StartRadioControl({}, {});
}

}  // namespace
