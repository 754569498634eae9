// libmosquitto is loaded only for a NETWORK line: without it (or with a
// library that is not libmosquitto) the link says why and starts nothing,
// and the logger tells the operator once and goes on logging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/mqtt.h"
#include "korvant/app/netlink.h"
#include "korvant/engine/network/network.h"
#include "run_fixture.h"
#include "tests/hamlib_daemon.h"

namespace korvant::testing {
namespace {

namespace cp = console::platform;
namespace key = console::platform::key;
namespace files = console::platform::files;
using console::platform::headless::PushKey;
using console::platform::headless::PushPause;
using console::platform::headless::PushText;

TEST(MqttLibrary, AMissingOrForeignLibraryIsToldAndNothingStarts) {
  struct Case {
    const char* soname;
    std::string told;
  };
  const Case cases[] = {
      {"libkorvant-no-such-mosquitto.so.1",
       "NETWORK: libmosquitto (libkorvant-no-such-mosquitto.so.1) is not installed: install libmosquitto1"},
      {"libm.so.6", "NETWORK: libmosquitto (libm.so.6) lacks mosquitto_lib_init: too old"},
  };
  cp::MqttLinkSetting s;
  s.host = "127.0.0.1";
  s.port = testsupport::FreePort();  // nothing listens: starting needs no broker
  s.clientId = "STN1";
  for (const Case& c : cases) {
    cp::UseMqttLibrary(c.soname);
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      EXPECT_FALSE(cp::StartMqtt(s, error)) << c.soname;
      EXPECT_EQ(error, c.told);
      EXPECT_FALSE(cp::MqttStarted());
      EXPECT_FALSE(cp::PublishMqtt("korvant/STN1/X/qso/144/1", "x", true));
    }
  }
  // and libmosquitto's own again
  cp::UseMqttLibrary("");
  std::string error;
  EXPECT_TRUE(cp::StartMqtt(s, error)) << error;
  EXPECT_TRUE(cp::MqttStarted());
  cp::StopMqtt();
  EXPECT_FALSE(cp::MqttStarted());
}

class MqttLibraryRunTest : public RunTest {
 protected:
  void TearDown() override {
    cp::StopMqtt();
    ResetNetwork();
    cp::UseMqttLibrary("");
    RunTest::TearDown();
  }
  // The 34 cells of the message line's text.
  static std::string MessageText() { return console::platform::headless::TextAt(15, 48, 19); }
  // The call field of the new QSO waiting through `waits` key waits.
  static void WaitInCallField(int waits) {
    ASSERT_TRUE(cp::FakeClockInUse());
    for (int i = 0; i < waits; ++i) PushPause();
    PushKey(key::Enter);
    std::string text;
    EXPECT_EQ(EditCall(column::Call, 1, 14, text), exitcode::Enter);
    while (console::platform::headless::KeysLeft() > 0) cp::DiscardKeys();
  }
};

TEST_F(MqttLibraryRunTest, WithoutLibmosquittoTheNetworkIsToldOnceAndLoggingGoesOn) {
  contest.bandIndex = 2;
  files::Replace("DEVICES.CFG", "NETWORK = mqtt://127.0.0.1:" + std::to_string(testsupport::FreePort()) +
                                    "\nSTATION = STN1\n");
  cp::UseMqttLibrary("libkorvant-no-such-mosquitto.so.1");
  StartNetworkLink();
  EXPECT_FALSE(cp::MqttStarted());
  // The message line each time it changes: 30 x 10 key waits of 55 ms on
  // the test's clock, 16 s, far longer than the pieces need at 2 s each.
  std::vector<std::string> shown;
  for (int i = 0; i < 30; ++i) {
    WaitInCallField(10);
    std::string line = MessageText();
    if (line.find_first_not_of(' ') != std::string::npos && (shown.empty() || shown.back() != line))
      shown.push_back(line);
  }
  // Once, whole, in pieces of the line's width, each further piece marked
  // by two spaces.
  ASSERT_GE(shown.size(), 2u);
  std::string told = shown[0];
  for (size_t i = 1; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].substr(0, 2), "  ") << shown[i];
    told += shown[i].substr(2);
  }
  told.erase(told.find_last_not_of(' ') + 1);
  EXPECT_EQ(told, "NETWORK: LIBMOSQUITTO (LIBKORVANT-NO-SUCH-MOSQUITTO.SO.1) IS NOT INSTALLED: INSTALL LIBMOSQUITTO1");
  // the line is still the operator's, and the QSO is logged
  PushText("DL1ABC");
  PushKey(key::Enter);
  std::string call;
  ASSERT_EQ(EditCall(column::Call, 1, 14, call), exitcode::Enter);
  EXPECT_EQ(call, "DL1ABC");
  SetText(Qso(1).call, call);
  SetText(Qso(1).serialRcvd, "005");
  SetText(Qso(1).locator, "JO62QM");
  ASSERT_EQ(CompleteQso(), CompleteResult::Logged);
  EXPECT_EQ(files::Size("TEST.144"), kQsoRecordBytes);
}

}  // namespace
}  // namespace korvant::testing
