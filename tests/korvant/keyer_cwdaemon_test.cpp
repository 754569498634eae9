// KEYER = cwdaemon against the real daemon: what it receives (its own log),
// its reply as the end of a message, Esc as its abort, and the daemon
// killed mid-message and started again.
#include <gtest/gtest.h>

#include "keyer_daemons.h"
#include "keyer_device_fixture.h"
#include "korvant/engine/keyer/cwdaemon.h"
#include "korvant/engine/keyer/devicechoice.h"

namespace korvant::testing {
namespace {

namespace ts = testsupport;

TEST(CwdaemonRequests, TheWireFormOfTheRequests) {
  EXPECT_EQ(CwdaemonSpeed(22), "\x1b" "222");
  // Speeds are clamped to 4..60 before they go out, so 99 becomes 60 here and 1 becomes 4 in the
  // next check.
  EXPECT_EQ(CwdaemonSpeed(99), "\x1b" "260") << "it ignores speeds above 60";
  EXPECT_EQ(CwdaemonSpeed(1), "\x1b" "24");
  // The weight goes out as its distance from 50: 50 gives 0 and 33 gives -17.
  EXPECT_EQ(CwdaemonWeight(50), "\x1b" "70");
  EXPECT_EQ(CwdaemonWeight(33), "\x1b" "7-17");
  // Only the ESC is dropped, not the 4 after it, so what would have been an abort request arrives
  // as a plain character to key.
  EXPECT_EQ(CwdaemonText("CQ\x1b" "4+-~ TEST\n"), "CQ4 TEST") << "no ESC, none of its own speed signs";
  EXPECT_EQ(CwdaemonReplyTag("h17\r\n"), 17u);
  EXPECT_EQ(CwdaemonReplyTag("h17"), 17u);
  // 0 stands for a reply without a usable tag: no leading h, no digits after it, or something
  // other than the line end behind them.
  EXPECT_EQ(CwdaemonReplyTag("break\r\n"), 0u);
  EXPECT_EQ(CwdaemonReplyTag("h\r\n"), 0u);
  EXPECT_EQ(CwdaemonReplyTag("h12x"), 0u);
}

class CwdaemonTest : public KeyerDeviceTest {
 protected:
  void SetUp() override {
    if (!ts::HaveProgram("cwdaemon")) GTEST_SKIP() << "cwdaemon is not installed (tools/deps.sh --test)";
    KeyerDeviceTest::SetUp();
    port_ = ts::FreeUdpPort();
    // The daemon has to be up before the keyer settings open the device, since a refused first
    // attempt is retried only seconds later.
    daemon_ = std::make_unique<ts::LoggedDaemon>(ts::CwdaemonArgs(port_), Log());
    ASSERT_TRUE(ts::WaitForLog(Log(), "cwdaemon")) << "the daemon started";
    cp::PlatformSettings s;
    s.keyer = {cp::KeyerKind::Cwdaemon, "127.0.0.1:" + std::to_string(port_)};
    UseKeyerSettings(s);
    InstallTicks();
    // Its abort on opening shows that the device is up.
    ASSERT_TRUE(ts::WaitForLog(Log(), "<ESC>4"));
  }
  void TearDown() override {
    // The device is closed while the daemon still runs, so the shutdown is not taken for a lost
    // daemon. After a skipped SetUp daemon_ is null and the reset does nothing.
    KeyerDeviceTest::TearDown();
    daemon_.reset();
  }
  // The relative name puts the log in the test's scratch directory. A daemon started again appends
  // to it.
  std::string Log() { return "cwdaemon.log"; }

  int port_ = 0;
  std::unique_ptr<ts::LoggedDaemon> daemon_;
};

TEST_F(CwdaemonTest, F2WithItsMacrosIsKeyedAndTheReplyEndsIt) {
  SetKeyerSpeed(40);
  SetText(Qso(7).rstSent, "599");
  auto start = std::chrono::steady_clock::now();
  SendFunctionKey(2);
  // The report 599 is sent as 5NN and serial number 7 as TT7.
  ASSERT_TRUE(ts::WaitForLog(Log(), "request: \"5NNTT7 \"")) << ts::ReadLog(Log());
  EXPECT_NE(ts::ReadLog(Log()).find("<ESC>240"), std::string::npos) << "the speed went first";
  EXPECT_FALSE(TransmitBufferEmpty()) << "the daemon is still keying";
  ASSERT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }));
  // 5NNTT7 at 40 WPM: 38 dot lengths of elements and their gaps, 15 of
  // character gaps, 30 ms each (the trailing space is not keyed): the end
  // came from the daemon, not before it was keyed.
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(53 * 30 - 100));
  EXPECT_LE(took, std::chrono::milliseconds(53 * 30 + 1500)) << "the reply ended it, not the fallback";
  EXPECT_NE(ts::ReadLog(Log()).find("echoing \"h"), std::string::npos);
}

TEST_F(CwdaemonTest, ALongTextGoesInPiecesItKeysWhole) {
  SetKeyerSpeed(60);
  QueueText(std::string(kTransmitMax, 'E'));
  ASSERT_TRUE(ts::WaitForLog(Log(), "request: \"" + std::string(kCwdaemonMaxRequest, 'E') + "\""));
  // The closing quote pins the exact length. The rest fits one request only while kTransmitMax is
  // at most twice kCwdaemonMaxRequest.
  EXPECT_TRUE(ts::WaitForLog(Log(), "request: \"" + std::string(kTransmitMax - kCwdaemonMaxRequest, 'E') + "\""));
  StopSending();
}

TEST_F(CwdaemonTest, EscAbortsTheMessageAtOnce) {
  SetKeyerSpeed(20);
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(ts::WaitForLog(Log(), "request: \"CQ TEST CQ TEST\""));
  size_t before = ts::ReadLog(Log()).size();
  StopSending();
  // No wait here: StopSending itself must empty the buffer, without the daemon's answer.
  EXPECT_TRUE(TransmitBufferEmpty());
  ASSERT_TRUE(ts::WaitForLog(Log(), "requested aborting of message"));
  EXPECT_GT(ts::ReadLog(Log()).find("requested aborting of message", before), before);
  EXPECT_TRUE(ts::WaitForLog(Log(), "requested PTT state: \"0\"")) << "and PTT dropped";
}

TEST_F(CwdaemonTest, ADaemonKilledMidMessageIsToldOnceAndItsReturnToo) {
  SetKeyerSpeed(20);
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(ts::WaitForLog(Log(), "request: \"CQ TEST CQ TEST\""));
  // Stop also reaps the process, so its port is free for the second daemon.
  daemon_->Stop();
  ASSERT_TRUE(WaitForMessage("CWDAEMON LOST, SENDING STOPPED"));
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }, 200)) << "sending stopped with the report";
  daemon_ = std::make_unique<ts::LoggedDaemon>(ts::CwdaemonArgs(port_), Log());
  ASSERT_TRUE(WaitForMessage("CWDAEMON BACK"));
  EXPECT_EQ(CountMessages("CWDAEMON LOST, SENDING STOPPED"), 1);
  QueueText("EE");
  // EE was not sent before the kill, so this line can only come from the new daemon.
  EXPECT_TRUE(ts::WaitForLog(Log(), "request: \"EE\""));
}

}  // namespace
}  // namespace korvant::testing
