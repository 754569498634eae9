// KEYER = winkeyer against a WinKeyer of the test's own on a pty pair: it
// answers the host protocol as the keyer does (the version on host open,
// a status byte on every change of busy, the characters the paddle sends
// echoed), paces its bytes as a 1200 baud line would and keys each
// character for its time at the speed it was given.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "keyer_device_fixture.h"
#include "korvant/engine/keyer/devicechoice.h"
#include "korvant/engine/keyer/winkeyer.h"

namespace korvant::testing {
namespace {

namespace wk = winkey;

// The constructor starts a thread that runs Run() while the test body works on the same object.
// lock guards master, got, keyed and paddle, so a test that reads or writes one of these directly
// must hold it.
struct WinkeyerEmulator {
  int master = -1, slave = -1;
  std::string path;
  std::mutex lock;
  std::vector<std::string> got;  // what the host sent, command by command
  std::string keyed;             // the characters keyed so far
  std::string paddle;            // characters to echo as from the paddle
  std::atomic<bool> running{true};
  std::thread thread;

  WinkeyerEmulator() {
    char name[64] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    // Started last, when master and path are settled. If openpty fails, path stays empty, master
    // stays -1 and Run() returns on its first pass.
    thread = std::thread([this] { Run(); });
  }
  ~WinkeyerEmulator() {
    // The flag must fall before the join, or Run() would go on looping and the join would wait for
    // good.
    running = false;
    thread.join();
    Unplug();
    if (slave >= 0) close(slave);
  }
  // The -1 left behind makes a second call harmless, ends Run() on its next pass and turns Send()
  // into a wait without a write.
  void Unplug() {
    std::lock_guard guard(lock);
    if (master >= 0) close(master);
    master = -1;
  }
  void Note(std::string s) {
    std::lock_guard guard(lock);
    got.push_back(std::move(s));
  }
  std::vector<std::string> Got() {
    std::lock_guard guard(lock);
    return got;
  }
  bool Has(const std::string& s) {
    // Got() hands back a copy, so the comparison runs without the lock and the emulator can go on
    // noting.
    for (const std::string& g : Got())
      if (g == s) return true;
    return false;
  }
  void Send(uint8_t b) {
    // The wait comes before the lock is taken, so a test calling Got() is not held up for the
    // length of a byte.
    std::this_thread::sleep_for(std::chrono::microseconds(9200));  // 11 bits at 1200 baud
    std::lock_guard guard(lock);
    if (master >= 0) (void)!write(master, &b, 1);
  }

  // One pass reads what has come, takes the whole commands off it, keys at most one character and
  // then echoes the paddle.
  void Run() {
    std::string buffer;  // waiting to be keyed
    bool busy = false;
    int speed = 20;
    auto keyUntil = std::chrono::steady_clock::now();
    std::string pending;  // bytes of a command still coming
    for (;;) {
      if (!running) return;
      int fd;
      {
        std::lock_guard guard(lock);
        fd = master;
      }
      if (fd < 0) return;
      pollfd p{fd, POLLIN, 0};
      // The 2 ms limit keeps the loop turning when the host is silent, so that keying and the
      // paddle still get their turn.
      if (poll(&p, 1, 2) == 1 && (p.revents & POLLIN)) {
        char in[64];
        ssize_t n = read(fd, in, sizeof in);
        for (ssize_t i = 0; i < n; ++i) pending.push_back(in[i]);
      }
      // Whole commands off the front.
      while (!pending.empty()) {
        auto c = static_cast<uint8_t>(pending[0]);
        auto need = [&](size_t k) { return pending.size() >= k; };
        auto arg = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(pending[i])); };
        size_t used = 1;
        if (c == wk::kAdmin) {
          // An incomplete command stays in pending, and the next pass tries it again once more
          // bytes have come.
          if (!need(2)) break;
          if (arg(1) == wk::kHostOpen) {
            Note("open");
            buffer.clear();
            Send(23);
          } else if (arg(1) == wk::kHostClose) {
            Note("close");
          }
          used = 2;
        } else if (c == wk::kSpeed || c == wk::kWeight || c == wk::kBufferedPtt || c == wk::kBufferedSpeed ||
                   c == wk::kMode) {
          if (!need(2)) break;
          const char* name = c == wk::kSpeed ? "speed:" : c == wk::kWeight ? "weight:" : c == wk::kBufferedPtt ? "ptt:"
                             : c == wk::kMode ? "mode:" : "bspeed:";
          Note(name + std::to_string(arg(1)));
          if (c == wk::kSpeed) speed = arg(1);
          // Text in the buffer stays below 0x80, so the top bit marks a speed change in its place
          // among the characters: 40 becomes 0xA8. The mark leaves speed itself alone.
          if (c == wk::kBufferedSpeed) buffer.push_back(static_cast<char>(0x80 | arg(1)));
          used = 2;
        } else if (c == wk::kPttTiming) {
          if (!need(3)) break;
          Note("ptt-timing:" + std::to_string(arg(1)) + "," + std::to_string(arg(2)));
          used = 3;
        } else if (c == wk::kClear) {
          Note("clear");
          buffer.clear();
        } else if (c == wk::kCancelBufferedSpeed) {
          Note("cancel");
          buffer.push_back(static_cast<char>(0xFF));
        } else if (c >= 0x20) {
          // A text carries no length: it runs to the first byte outside 0x20 to 0x7F or to the end
          // of what has arrived. For "OK " used climbs from 1 to 4 and the step back leaves 3, the
          // bytes to erase.
          std::string text;
          while (used - 1 < pending.size() && static_cast<uint8_t>(pending[used - 1]) >= 0x20 &&
                 static_cast<uint8_t>(pending[used - 1]) < 0x80)
            text.push_back(pending[used++ - 1]);
          --used;
          Note("text:" + text);
          buffer += text;
        } else {
          Note("unknown:" + std::to_string(c));
        }
        pending.erase(0, used);
      }
      // Keying: a character at a time, 10 dot lengths each.
      auto now = std::chrono::steady_clock::now();
      if (now >= keyUntil) {
        if (!buffer.empty()) {
          auto ch = static_cast<uint8_t>(buffer[0]);
          buffer.erase(0, 1);
          // The busy status goes out once, ahead of the first item of a run, and not again until
          // the idle status has been sent.
          if (!busy) {
            busy = true;
            Send(0xC0 | wk::kStatusBusy);
          }
          // A mark takes no keying time: keyUntil is untouched, so the next pass goes straight on
          // to the item after it.
          if (ch >= 0x80) continue;  // a buffered speed change
          {
            std::lock_guard guard(lock);
            keyed.push_back(static_cast<char>(ch));
          }
          // At 20 WPM a character lasts 600 ms, at 30 WPM 400 ms. The floor of 5 keeps a speed of
          // 0 from dividing by zero.
          keyUntil = now + std::chrono::milliseconds(10 * 1200 / std::max(speed, 5));
        } else if (busy) {
          busy = false;
          Send(0xC0);
        }
      }
      std::string echo;
      {
        std::lock_guard guard(lock);
        // The characters are taken out under the lock and sent after it is released, because
        // Send() locks the same non-recursive mutex.
        echo.swap(paddle);
      }
      for (char c : echo) Send(static_cast<uint8_t>(c));
    }
  }
};

TEST(WinkeyerBytes, TextIsPrintableUpperCase) {
  EXPECT_EQ(WinkeyerText("cq\x02test\x7f"), "CQTEST") << "a control byte would be a command";
}

class WinkeyerTest : public KeyerDeviceTest {
 protected:
  void SetUp() override {
    KeyerDeviceTest::SetUp();
    ASSERT_FALSE(keyer_.path.empty()) << "no pty";
    cp::PlatformSettings s;
    s.keyer = {cp::KeyerKind::Winkeyer, keyer_.path};
    UseKeyerSettings(s);
    InstallTicks();
    ASSERT_TRUE(WaitForDeviceUp()) << ::testing::PrintToString(Messages());
  }
  bool WaitForGot(const std::string& s) { return WaitFor([&] { return keyer_.Has(s); }); }

  // Built with the fixture, so its thread is already answering when SetUp() names its path as the
  // device. Each test gets a new one with empty records.
  WinkeyerEmulator keyer_;
};

TEST_F(WinkeyerTest, HostOpenThenTheSettingsThenTheTextWithBufferedSpeedChanges) {
  keyerSettings.qrqOffset = 10;
  SetKeyerSpeed(30);
  SetText(Qso(7).rstSent, "599");
  SetCwMessage(4, "%2%3 +QRQ-OK");
  SendFunctionKey(4);
  ASSERT_TRUE(WaitForGot("text:OK "));
  // With an offset of 10 the "+" raises 30 to 40 and the "-" brings back 30; 599 leaves as 5NN and
  // number 7 as TT7.
  std::vector<std::string> want = {"open",        "mode:64",   "ptt-timing:3,5", "weight:50",   "cancel", "speed:30",
                                   "text:5NNTT7 ", "bspeed:40", "text:QRQ",      "bspeed:30", "text:OK "};
  EXPECT_EQ(keyer_.Got(), want);
  // The host has handed over all 13 characters, but at 400 ms each the emulator needs about five
  // seconds to key them.
  EXPECT_FALSE(TransmitBufferEmpty());
  ASSERT_TRUE(WaitFor([] { return TransmitBufferEmpty(); })) << "its idle status ends the message";
  std::lock_guard guard(keyer_.lock);
  EXPECT_EQ(keyer_.keyed, "5NNTT7 QRQOK ");
}

TEST_F(WinkeyerTest, EscClearsItsBufferAtOnce) {
  SetKeyerSpeed(20);
  // These 23 characters take nearly 14 seconds at 20 WPM, so the stop falls well inside the
  // message.
  QueueText("CQ TEST CQ TEST CQ TEST");
  ASSERT_TRUE(WaitForGot("text:CQ TEST CQ TEST CQ TEST"));
  StopSending();
  EXPECT_TRUE(TransmitBufferEmpty());
  ASSERT_TRUE(WaitForGot("clear"));
  EXPECT_TRUE(WaitForGot("ptt:0"));
  KeyerStopTimes t = LastKeyerStop();
  EXPECT_LT(t.sentNs - t.postedNs, 100'000'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard guard(keyer_.lock);
  EXPECT_LT(keyer_.keyed.size(), 6u) << keyer_.keyed;
}

TEST_F(WinkeyerTest, ThePaddlesEchoIsShownOnTheMessageLine) {
  {
    std::lock_guard guard(keyer_.lock);
    // The four bytes arrive about 9 ms apart, so the wait below is for the line with the whole
    // word.
    keyer_.paddle = "TEST";
  }
  EXPECT_TRUE(WaitFor([&] { return !Messages().empty() && Messages().back() == "PADDLE: TEST"; }))
      << ::testing::PrintToString(Messages());
}

TEST_F(WinkeyerTest, AKeyerPulledMidMessageIsToldOnce) {
  SetKeyerSpeed(20);
  QueueText("CQ TEST CQ TEST");
  ASSERT_TRUE(WaitForGot("text:CQ TEST CQ TEST"));
  // Closing the master also ends the emulator's thread, and nothing opens it again in this test.
  keyer_.Unplug();
  ASSERT_TRUE(WaitForMessage("WINKEYER LOST, SENDING STOPPED"));
  EXPECT_TRUE(WaitFor([] { return TransmitBufferEmpty(); }, 200));
  // Queued while the keyer is away: it must neither stay in the transmit buffer nor bring the
  // message a second time.
  QueueText("EE");
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // a retry meanwhile
  EXPECT_EQ(CountMessages("WINKEYER LOST, SENDING STOPPED"), 1);
  EXPECT_TRUE(TransmitBufferEmpty());
}

}  // namespace
}  // namespace korvant::testing
