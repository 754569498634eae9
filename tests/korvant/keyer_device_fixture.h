// The keyer with an external keying device and the real tick thread: what
// the tests of the device paths share (the waits, the messages).
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/shiftflags.h"
#include "console/platform/timer.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/editors.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/app/sending.h"
#include "korvant/engine/keyer/device.h"
#include "runb_fixture.h"

namespace korvant::testing {

class KeyerDeviceTest : public RunBTest {
 protected:
  void SetUp() override {
    RunBTest::SetUp();
    LogQsos(6);  // the new QSO is number 7
    qsoTable.modeIndex = kCw;
    contest.ownCall = "OK1XYZ";
    contest.ownLocator = "JO60AA";
    SetDefaultCwMessages();
    SetKeyerSpeed(22);
    ShareWithKeyer();
    cp::UseSimulatedShiftFlags(0);
    cp::BindBackend(&kThreaded);
    TakeKeyerMessages();
    generationAtStart_ = KeyerDeviceGeneration();
  }
  void TearDown() override {
    UseKeyingDevice(nullptr, "", false, false);
    RemoveTicks();
    hl::Start();
    RunBTest::TearDown();
  }

  // Waits (10 s at most) until `done` holds; the main loop's part meanwhile
  // is the hand-over of its state, as the key wait does it.
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      ShareWithKeyer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The device thread has the device open (a daemon just started may
  // refuse the first attempt under load; the retry comes 3 s later).
  bool WaitForDeviceUp() {
    return WaitFor([&] { return KeyerDeviceGeneration() > generationAtStart_ && !KeyerDeviceAway(); });
  }

  // The operator's messages so far, kept across calls.
  std::vector<std::string>& Messages() {
    for (std::string& m : TakeKeyerMessages()) messages_.push_back(std::move(m));
    return messages_;
  }
  int CountMessages(const std::string& text) {
    int n = 0;
    for (const std::string& m : Messages()) n += m == text;
    return n;
  }
  bool WaitForMessage(const std::string& text, int ms = 10000) {
    return WaitFor([&] { return CountMessages(text) > 0; }, ms);
  }

  static bool NoKeyWaiting(int, uint16_t*) { return false; }
  static void Nothing() {}
  static constexpr cp::Backend kThreaded{"threaded", Nothing, NoKeyWaiting, Nothing};

  std::vector<std::string> messages_;
  uint32_t generationAtStart_ = 0;
};

}  // namespace korvant::testing
