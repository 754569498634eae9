// KEYER = radio and PTT = radio against rigctld with the dummy radio (its
// PTT through Hamlib's own, -P RIG): what the daemon receives, read back
// from its log and through rigctl.
#include <gtest/gtest.h>

#include <cstdio>

#include "keyer_daemons.h"
#include "keyer_device_fixture.h"
#include "korvant/engine/keyer/devicechoice.h"
#include "korvant/engine/keyer/radiokeyer.h"
#include "tests/hamlib_daemon.h"

namespace korvant::testing {
namespace {

namespace ts = testsupport;

// A line break or backslash is taken out with no blank in its place, so "CQ\nT" closes up to
// "CQT", while the typed blank before the 1 stays. Longer texts are cut at 400 characters: 600 go
// in, 400 come out.
TEST(RadioMorse, TheTextKeepsNoCommandsForTheDaemon) {
  EXPECT_EQ(RadioMorseText("CQ\nT 1\\x"), "CQT 1x");
  EXPECT_EQ(RadioMorseText(std::string(600, 'E')).size(), 400u) << "rigctld keeps about 500";
}

// Each test gets a daemon of its own on a free port. Daemon and keyer run on their own time, so
// the tests poll the log or the PTT with a wait before they compare anything.
class RadioKeyerTest : public KeyerDeviceTest {
 protected:
  void SetUp() override {
    if (!ts::HaveHamlibDaemons()) GTEST_SKIP() << "rigctld is not installed";
    KeyerDeviceTest::SetUp();
    port_ = ts::FreePort();
    Start();
  }
  void TearDown() override {
    // The keyer's side is taken down first, while the daemon it talks to is still running.
    KeyerDeviceTest::TearDown();
    daemon_.reset();
  }
  // Also called in the middle of a test to bring a stopped daemon back. It reuses port_, so the
  // settings made by Use still point at it.
  void Start() {
    daemon_ = std::make_unique<ts::LoggedDaemon>(
        std::vector<std::string>{"rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", std::to_string(port_),
                                 "-vvvvv"},
        Log());
    ASSERT_TRUE(WaitFor([&] { return ts::Listening(port_); }));
  }
  // The keyer and the PTT are chosen separately: Lines with radioPtt leaves the radio only its
  // PTT. Needs the daemon listening, and returns once the device is up.
  void Use(cp::KeyerKind keyer, bool radioPtt) {
    cp::PlatformSettings s;
    s.radio.kind = cp::LinkKind::Daemon;
    s.radio.model = cp::kRigctldModel;
    s.radio.path = "127.0.0.1:" + std::to_string(port_);
    s.keyer.kind = keyer;
    s.radioPtt = radioPtt;
    UseKeyerSettings(s);
    InstallTicks();
    ASSERT_TRUE(WaitForDeviceUp()) << ::testing::PrintToString(Messages());
  }
  std::string Log() { return "rigctld.log"; }
  // The daemon's log lines of the texts it was given.
  std::string Sent() {
    std::string out, log = ts::ReadLog(Log());
    // On a last line without its newline, find gives npos and the huge length makes substr take
    // the rest of the log.
    for (size_t at = log.find("rigctl(d): "); at != std::string::npos; at = log.find("rigctl(d): ", at + 1))
      out += log.substr(at, log.find('\n', at) - at) + "\n";
    return out;
  }
  // The radio's PTT as rigctl reads it: "1" or "0".
  std::string Ptt() {
    // A second client asks the daemon, so the answer does not rest on what the keyer believes it
    // has set. If the command fails the result is empty, which equals neither "0" nor "1".
    std::string cmd = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " t";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[32] = {};
    if (p) {
      if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
      pclose(p);
    }
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  int port_ = 0;
  std::unique_ptr<ts::LoggedDaemon> daemon_;
};

TEST_F(RadioKeyerTest, F1WithItsMacrosGoesAsMorseAtTheKeyerSpeed) {
  Use(cp::KeyerKind::Radio, false);
  SetKeyerSpeed(40);
  SendFunctionKey(1);
  // The quote right after the second call shows that nothing follows the expanded text.
  ASSERT_TRUE(ts::WaitForLog(Log(), "b 'currVFO' ' CQ TEST OK1XYZ OK1XYZ'")) << ts::ReadLog(Log());
  std::string log = ts::ReadLog(Log());
  size_t speed = log.find("dummy_set_level called: KEYSPD 40");
  ASSERT_NE(speed, std::string::npos);
  EXPECT_LT(speed, log.find("b 'currVFO' ' CQ TEST")) << "the speed before the text";
  EXPECT_FALSE(TransmitBufferEmpty()) << "timed by its expected length";
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }));
}

TEST_F(RadioKeyerTest, SpeedMarksSplitTheTextWithTheSpeedBetween) {
  Use(cp::KeyerKind::Radio, false);
  keyerSettings.qrqOffset = 10;
  SetKeyerSpeed(40);
  QueueText("EE +EE-E");
  // The closing quote makes this match the last piece alone, not ' EE' or ' EE '.
  ASSERT_TRUE(ts::WaitForLog(Log(), "b 'currVFO' ' E'")) << Sent() << ::testing::PrintToString(Messages());
  std::string log = ts::ReadLog(Log());
  // Each search starts from the match before it, because KEYSPD 40 is also set ahead of the first
  // text. The offset gives 40 + 10 = 50. A missing speed or second text becomes npos and fails the
  // comparison that follows.
  size_t first = log.find("b 'currVFO' ' EE '"), qrq = log.find("KEYSPD 50", first),
         second = log.find("b 'currVFO' ' EE'", first + 1), back = log.find("KEYSPD 40", second);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, qrq);
  EXPECT_LT(qrq, second);
  EXPECT_LT(second, back);
  EXPECT_LT(back, log.find("b 'currVFO' ' E'", back));
}

TEST_F(RadioKeyerTest, EscStopsTheRadiosKeyerAndDropsItsPtt) {
  Use(cp::KeyerKind::Radio, true);
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(ts::WaitForLog(Log(), "b 'currVFO' ' CQ TEST CQ TEST'")) << Sent() << ::testing::PrintToString(Messages());
  StopSending();
  EXPECT_TRUE(TransmitBufferEmpty());
  ASSERT_TRUE(ts::WaitForLog(Log(), "set_ptt ptt=0"));
  EXPECT_NE(ts::ReadLog(Log()).find("stop_morse"), std::string::npos);
  // The dummy has no stop for its keyer: told once, PTT dropped instead.
  ASSERT_TRUE(WaitForMessage("RADIO: NO KEYER STOP, PTT DROPPED"));
  QueueText("EE");
  ASSERT_TRUE(ts::WaitForLog(Log(), "b 'currVFO' ' EE'"));
  StopSending();
  // First and last match differ only if there are two: the stop is tried again on the second Esc,
  // though the message is not repeated.
  EXPECT_TRUE(WaitFor([&] { return ts::ReadLog(Log()).find("stop_morse") != ts::ReadLog(Log()).rfind("stop_morse"); }));
  EXPECT_EQ(CountMessages("RADIO: NO KEYER STOP, PTT DROPPED"), 1);
}

TEST_F(RadioKeyerTest, CapsLockSwitchesTheRadiosPttInSsb) {
  Use(cp::KeyerKind::Lines, true);  // PTT = radio with the lines keying the CW
  qsoTable.modeIndex = kSsb;
  // Hands the changed mode to the keyer.
  ShareWithKeyer();
  ASSERT_EQ(Ptt(), "0");
  cp::UseSimulatedShiftFlags(cp::kShiftCapsLock);
  EXPECT_TRUE(WaitFor([&] { return Ptt() == "1"; }));
  cp::UseSimulatedShiftFlags(0);
  EXPECT_TRUE(WaitFor([&] { return Ptt() == "0"; }));
  TogglePttByHand();  // "#"
  EXPECT_TRUE(WaitFor([&] { return Ptt() == "1"; }));
  // The PTT set by hand is still on here, and nothing is queued, so the mode change has to drop
  // it.
  qsoTable.modeIndex = kCw;  // CW: the radio's PTT is not the operator's
  ShareWithKeyer();
  EXPECT_TRUE(WaitFor([&] { return Ptt() == "0"; }));
}

TEST_F(RadioKeyerTest, ARadioThatGoesAwayIsToldOnceAndItsReturnToo) {
  Use(cp::KeyerKind::Radio, false);
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(ts::WaitForLog(Log(), "b 'currVFO' ' CQ TEST CQ TEST'")) << Sent() << ::testing::PrintToString(Messages());
  daemon_->Stop();
  ASSERT_TRUE(WaitForMessage("RADIO LOST, SENDING STOPPED"));
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }, 200));
  // Use is not called again: the keyer must find the daemon by itself.
  Start();
  ASSERT_TRUE(WaitForMessage("RADIO BACK"));
  // Counted after the return, so a repeat during the whole absence would show.
  EXPECT_EQ(CountMessages("RADIO LOST, SENDING STOPPED"), 1);
}

}  // namespace
}  // namespace korvant::testing
