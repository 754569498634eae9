// The keying engine with an external device: a device of the test's own
// that writes down every call it gets, and says "done" when the test lets
// it. What leaves and when: macros at the moment of sending, "+"/"-" as
// the device's speed changes, type-ahead appended, the duplicate reply,
// the CQ loop from "done", Esc, the lacks told once, a lost device.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "korvant/app/dupecheck.h"
#include "korvant/app/editors.h"
#include "korvant/app/entrystate.h"
#include "keyer_device_fixture.h"

namespace korvant::testing {
namespace {

// The device of these tests: its record, under a lock of its own.
struct FakeKeyer {
  std::mutex lock;
  std::vector<std::string> calls;
  std::atomic<bool> finishes{false};  // reports the last text done on the next poll
  std::atomic<bool> broken{false};    // every call fails as a device gone away
  std::atomic<uint32_t> lastSeq{0};
};
FakeKeyer fake;

void Note(std::string call) {
  std::lock_guard guard(fake.lock);
  fake.calls.push_back(std::move(call));
}
int Failing() { return fake.broken ? -5 : 0; }
int FakeOpen(const std::string&) { return Failing(); }
void FakeClose() {}
int FakeText(uint32_t seq, std::string_view t) {
  if (fake.broken) return -5;
  fake.lastSeq = seq;
  Note("text:" + std::string(t));
  return 0;
}
int FakeAppend(uint32_t seq, std::string_view t) {
  if (fake.broken) return -5;
  fake.lastSeq = seq;
  Note("append:" + std::string(t));
  return 0;
}
int FakeStop() {
  Note("stop");
  return Failing();
}
int FakeSpeed(int wpm) {
  Note("speed:" + std::to_string(wpm));
  return Failing();
}
int FakeWeight(int w) {
  Note("weight:" + std::to_string(w));
  return Failing();
}
int FakePtt(bool on) {
  Note(on ? "ptt:1" : "ptt:0");
  return Failing();
}
int FakePoll(KeyerReport& r) {
  if (fake.broken) return -5;
  if (fake.finishes) r.doneSeq = fake.lastSeq;
  return 0;
}

// One that says when it is done and changes speed inside the text (as
// cwdaemon and the WinKeyer), one that does neither (as a radio).
constexpr KeyingDevice kReporting{"FAKE",    FakeOpen,  FakeClose, FakeText, FakeAppend, FakeStop,
                                  FakeSpeed, FakeWeight, FakePtt,  FakePoll, kLacksRatio};
constexpr KeyingDevice kSilent{"FAKE",  FakeOpen, FakeClose, FakeText, FakeAppend, FakeStop, FakeSpeed, nullptr,
                               FakePtt, nullptr,  kLacksWeight | kLacksRatio | kLacksDone | kLacksInTextSpeed};

class FakeDeviceTest : public KeyerDeviceTest {
 protected:
  void SetUp() override {
    KeyerDeviceTest::SetUp();
    {
      std::lock_guard guard(fake.lock);
      fake.calls.clear();
    }
    fake.finishes = false;
    fake.broken = false;
    fake.lastSeq = 0;
  }
  void Use(const KeyingDevice& d) {
    UseKeyingDevice(&d, "here", true, true);
    InstallTicks();
  }
  static std::vector<std::string> Calls() {
    std::lock_guard guard(fake.lock);
    return fake.calls;
  }
  // The calls without the speed and weight settings.
  static std::vector<std::string> TextCalls() {
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.rfind("speed:", 0) != 0 && c.rfind("weight:", 0) != 0) out.push_back(c);
    return out;
  }
  static bool Has(const std::string& call) {
    for (const std::string& c : Calls())
      if (c == call) return true;
    return false;
  }
  static bool WaitForCall(const std::string& call) { return WaitFor([&] { return Has(call); }); }
};

TEST_F(FakeDeviceTest, MacrosLeaveAsTheyReachTheFrontAndSpeedMarksBecomeSpeedChanges) {
  keyerSettings.qrqOffset = 8;
  SetText(Qso(7).rstSent, "599");
  SetCwMessage(4, "%2%3 +QRQ-OK");
  Use(kReporting);
  SendFunctionKey(4);
  ASSERT_TRUE(WaitForCall("append:OK "));
  std::vector<std::string> want = {"weight:50",  "speed:22", "text:5NNTT7 ", "speed:30",
                                   "append:QRQ", "speed:22", "append:OK "};
  EXPECT_EQ(Calls(), want) << "a device with its own speed changes gets them inside the message";
  EXPECT_FALSE(TransmitBufferEmpty()) << "sent, but not done";
  fake.finishes = true;
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }));
}

TEST_F(FakeDeviceTest, ADeviceWithoutSpeedChangesGetsThePartsOneAfterTheOther) {
  keyerSettings.qrqOffset = 8;
  SetKeyerSpeed(44);  // a short expected length
  Use(kSilent);
  auto start = std::chrono::steady_clock::now();
  QueueText("EE +EE-E");
  ASSERT_TRUE(WaitForCall("text:E"));
  std::vector<std::string> want = {"speed:44", "text:EE ", "speed:52", "text:EE", "speed:44", "text:E"};
  EXPECT_EQ(Calls(), want);
  // "EE " at 44 WPM: two dots, their gaps and a word space, some 30 keyer
  // calls of 5.5 ms before the second part may leave.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 160 + 100));
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); })) << "done by the expected length";
}

TEST_F(FakeDeviceTest, TypeAheadIsAppendedWhileTheDeviceSends) {
  SetCwMessage(10, PrepareF10Text("%1 %2%3"));
  SetText(Qso(7).rstSent, "599");
  Use(kReporting);
  editor.waitingForKey = true;
  editor.field = Field::Call;
  editor.number = 7;
  editor.typed = "DL";
  SendFunctionKey(kInsKey);
  ASSERT_TRUE(WaitForCall("text:DL"));
  AddPendingInsert('1');
  ASSERT_TRUE(WaitForCall("append:1"));
  AddPendingInsert('A');
  AddPendingInsert('B');
  ASSERT_TRUE(WaitForCall("append:AB"));
  fake.finishes = true;  // done: the placeholders left give way to the rest
  ASSERT_TRUE(WaitForCall("text: 5NNTT7"));
  std::vector<std::string> want = {"text:DL", "append:1", "append:AB", "text: 5NNTT7"};
  EXPECT_EQ(TextCalls(), want);
}

TEST_F(FakeDeviceTest, TheDuplicateReplyStopsTheDeviceAndSendsF9) {
  Use(kReporting);
  QueueText("TEST ");
  ASSERT_TRUE(WaitForCall("text:TEST "));
  DuplicateCheck("QX2", true);
  ASSERT_TRUE(WaitForCall("text:  SRI QSO B4"));
  std::vector<std::string> want = {"text:TEST ", "stop", "text:  SRI QSO B4"};
  EXPECT_EQ(TextCalls(), want);
}

TEST_F(FakeDeviceTest, EscStopsTheDeviceAtOnceAndDropsPtt) {
  Use(kReporting);
  qsoTable.modeIndex = kSsb;
  ShareWithKeyer();
  cp::UseSimulatedShiftFlags(cp::kShiftCapsLock);
  ASSERT_TRUE(WaitForCall("ptt:1")) << "Caps Lock keys the device's PTT in SSB";
  cp::UseSimulatedShiftFlags(0);
  ASSERT_TRUE(WaitForCall("ptt:0"));
  qsoTable.modeIndex = kCw;
  ShareWithKeyer();
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(WaitForCall("text:CQ TEST CQ TEST"));
  StopSending();
  EXPECT_TRUE(TransmitBufferEmpty()) << "the message is gone from the screen at once";
  ASSERT_TRUE(WaitForCall("stop"));
  KeyerStopTimes t = LastKeyerStop();
  EXPECT_GT(t.sentNs, t.postedNs);
  EXPECT_LT(t.sentNs - t.postedNs, 100'000'000) << "the stop left within 100 ms";
}

TEST_F(FakeDeviceTest, TheCqLoopCountsItsIntervalFromTheDevicesDone) {
  Use(kReporting);
  {
    cp::TimerGuard guard;
    keyingState.cqLoopOn = true;
    keyingState.cqLoopInterval = 18;  // about a second of slow ticks
  }
  SendFunctionKey(1);
  ASSERT_TRUE(WaitForCall("text:CQ TEST OK1XYZ OK1XYZ"));
  // The device sends far longer than its expected length; the next CQ
  // waits for its "done" and then the interval.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(TextCalls().size(), 1u) << "no repeat while the device still sends";
  auto done = std::chrono::steady_clock::now();
  fake.finishes = true;
  ASSERT_TRUE(WaitFor([] { return TextCalls().size() == 2; }));
  auto interval = std::chrono::steady_clock::now() - done;
  EXPECT_GE(interval, std::chrono::milliseconds(800));
  EXPECT_LE(interval, std::chrono::milliseconds(3000));
}

TEST_F(FakeDeviceTest, WhatADeviceCannotDoIsToldOnce) {
  Use(kSilent);
  keyerSettings.dotSpaceRatio = 1.3;
  SetKeyerSpeed(22);
  keyerSettings.dotSpaceRatio = 1.4;
  keyerSettings.dotDashRatio = 700;
  SetKeyerSpeed(22);
  SetKeyerSpeed(24);
  EXPECT_EQ(CountMessages("FAKE: NO WEIGHT"), 1);
  EXPECT_EQ(CountMessages("FAKE: NO DOT/DASH RATIO"), 1);
  ResetKeyerSettings();
}

TEST_F(FakeDeviceTest, ADeviceThatGoesAwayIsToldOnceAndItsReturnToo) {
  Use(kReporting);
  QueueText("CQ TEST");
  ASSERT_TRUE(WaitForCall("text:CQ TEST"));
  fake.broken = true;
  ASSERT_TRUE(WaitForMessage("FAKE LOST, SENDING STOPPED"));
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); })) << "sending stopped";
  QueueText("TEST");  // typed while it is away: dropped, not told again
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // a retry has failed meanwhile
  EXPECT_EQ(CountMessages("FAKE LOST, SENDING STOPPED"), 1);
  EXPECT_TRUE(TransmitBufferEmpty());
  fake.broken = false;
  ASSERT_TRUE(WaitForMessage("FAKE BACK"));
  QueueText("OK");
  EXPECT_TRUE(WaitForCall("text:OK")) << "it keys again after its return";
}

}  // namespace
}  // namespace korvant::testing
