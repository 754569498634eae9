/*
 * Checks the speaker tone through each kind of output: recording, silence, WAV file and ALSA. Tone
 * and NoTone state what should sound from now on; with manual ticks PumpTicks moves the time, so
 * the recorded and WAV results can be compared exactly. The ALSA tests sleep instead, because the
 * device plays in real time on a thread of its own. WAV samples are written by a separate writer
 * too, and some tests stall it through a hook to show that tone changes do not wait for it.
 * CloseSound has to come before a finished file is read.
 */
#include "console/platform/sound.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "tests/scratch_dir.h"

namespace cp = console::platform;

namespace {

// Tick mode, message hook and sound settings are shared by the process. The settings are reset
// while manual ticks are still on, and so the output is closed under the clock it was used with.
struct SoundFixture : testing::Test {
  void SetUp() override { cp::UseManualTicks(true); }
  void TearDown() override {
    cp::ApplySettings({});
    cp::UseManualTicks(false);
    cp::SetDeviceMessageHook(nullptr);
  }
  static void UseSound(cp::SoundKind kind, const std::string& device = "", bool fromFile = false) {
    cp::PlatformSettings s;
    s.sound = {kind, device};
    s.fromFile = fromFile;
    cp::ApplySettings(s);
    cp::ClearRecordedTones();
  }
};

using Speaker = SoundFixture;

// What the device hook was told; the hook runs on the sound thread.
struct HookMessages {
  // Guards texts, which the sound thread appends to while the test reads it.
  std::mutex lock;
  std::vector<std::string> texts;
  static HookMessages& Get() {
    static HookMessages m;
    return m;
  }
  static void Install() {
    Clear();
    // The hook has no captures, so it finds its object through Get().
    cp::SetDeviceMessageHook([](std::string_view t) {
      std::lock_guard guard(Get().lock);
      Get().texts.emplace_back(t);
    });
  }
  static void Clear() {
    std::lock_guard guard(Get().lock);
    Get().texts.clear();
  }
  // Returns a copy made under the lock, so the caller can look through it while further messages
  // arrive.
  static std::vector<std::string> Taken() {
    std::lock_guard guard(Get().lock);
    return Get().texts;
  }
};

TEST_F(Speaker, RecordingKeepsTheToneTimeline) {
  UseSound(cp::SoundKind::Record);
  uint64_t t0 = cp::TimerTicks();
  cp::Tone(500);
  cp::PumpTicks(9);
  cp::Tone(500);  // the keyer asks again on every tick: no new event
  cp::NoTone();
  cp::PumpTicks(3);
  cp::Tone(800);
  cp::Tone(-5);  // not a frequency: silence
  cp::NoTone();
  // Six calls leave four events: the repeated Tone(500) and the NoTone after Tone(-5) change
  // nothing and are not recorded.
  auto events = cp::RecordedTones();
  ASSERT_EQ(events.size(), 4u);
  struct Expected {
    uint64_t tick;
    int hz;
  };
  const Expected expected[] = {{0, 500}, {9, 0}, {12, 800}, {12, 0}};
  for (size_t i = 0; i < events.size(); ++i) {
    // The tick counter need not start at 0 in this test, so the events are measured from t0.
    EXPECT_EQ(events[i].tick - t0, expected[i].tick) << i;
    EXPECT_EQ(events[i].frequencyHz, expected[i].hz) << i;
  }
  EXPECT_EQ(cp::CurrentTone(), 0);
}

TEST_F(Speaker, OffIsSilentAndRecordsNothing) {
  UseSound(cp::SoundKind::Off);
  cp::Tone(700);
  // The current tone is still tracked when the output is off.
  EXPECT_EQ(cp::CurrentTone(), 700);
  cp::NoTone();
  EXPECT_TRUE(cp::RecordedTones().empty());
}

// Reads a little-endian number from its highest byte down: the bytes 22 56 00 00 (hex) give
// 0x5622, which is 22050. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended.
// The caller makes sure that at + bytes lies inside the string.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST_F(Speaker, WavFileHoldsTheToneWithSoftEdges) {
  std::string path =
      (std::filesystem::path(testing::TempDir()) / ("korvant-tone-" + std::to_string(getpid()) + ".wav")).string();
  UseSound(cp::SoundKind::Wav, path);
  cp::Tone(500);
  cp::PumpTicks(20);  // 99.85 ms of tone
  cp::NoTone();
  cp::PumpTicks(10);
  cp::CloseSound();
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(b, 20, 2), 1u);  // PCM
  EXPECT_EQ(Le(b, 22, 2), 1u);  // mono
  uint32_t rate = Le(b, 24, 4);
  EXPECT_EQ(Le(b, 34, 2), 16u);
  uint32_t dataBytes = Le(b, 40, 4);
  // The RIFF size leaves out the first 8 bytes of the file: 44 header bytes less 8 make 36, plus
  // the samples. A header not updated at the close would fail here.
  EXPECT_EQ(Le(b, 4, 4), 36 + dataBytes);
  ASSERT_EQ(b.size(), 44 + dataBytes);
  size_t samples = dataBytes / 2;
  // 20 ticks of tone and 10 of silence are 149.8 ms, or 3302 whole samples at 22050 Hz. The
  // product is far beyond 32 bits, so it is formed in 64.
  EXPECT_EQ(samples, static_cast<size_t>(30 * cp::kTickPeriodNs * int64_t{rate} / 1000000000));
  auto sample = [&](size_t i) { return static_cast<int16_t>(Le(b, 44 + 2 * i, 2)); };
  size_t toneEnd = static_cast<size_t>(20 * cp::kTickPeriodNs * int64_t{rate} / 1000000000);
  // Rising from silence, not a click.
  EXPECT_LT(std::abs(sample(1)), 300);
  int crossings = 0, peak = 0;
  for (size_t i = 1; i < toneEnd; ++i) {
    // Zero counts as positive, so a sample that is exactly 0 cannot count twice. A sine crosses
    // zero twice per cycle: 500 Hz over 99.85 ms makes about 50 cycles and 100 crossings.
    if ((sample(i - 1) < 0) != (sample(i) < 0)) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(sample(i))));
  }
  EXPECT_NEAR(crossings, 100, 2) << "500 Hz for 99.85 ms";
  EXPECT_GT(peak, 8000);
  // After the 5 ms fall only silence.
  for (size_t i = toneEnd + rate / 200 + 2; i < samples; ++i) ASSERT_EQ(sample(i), 0) << i;
  std::filesystem::remove(path);
}

// Stands for a stalled disk: the first write of the WAV writer waits until
// the test lets it go (or a watchdog does, so that a tone change that waits
// for the writer fails the test instead of hanging it).
struct StalledDisk {
  std::mutex lock;
  std::condition_variable changed;
  // armed is set by the test and used up by the first write; entered tells the test that the
  // writer is being held; released lets it go.
  bool armed = false, entered = false, released = false;
  static StalledDisk& Get() {
    static StalledDisk d;
    return d;
  }
  static void Hook() {
    StalledDisk& d = Get();
    std::unique_lock guard(d.lock);
    // Only one write for each Arm is held; the writes after it pass straight through.
    if (!d.armed) return;
    d.armed = false;
    d.entered = true;
    d.changed.notify_all();
    // Waiting gives up the lock, so WaitEntered and Release can get in. The condition is tested
    // first, so a release that came early is not missed.
    d.changed.wait(guard, [&] { return d.released; });
  }
  void Arm() {
    std::lock_guard guard(lock);
    armed = true;
    entered = released = false;
  }
  void WaitEntered() {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return entered; });
  }
  void Release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
};

// Keyed elements of 3 ticks with gaps of 2, written to `path`; `stall`
// runs after the first element has been handed over, `beforeClose` after
// the last one.
std::string KeyedWav(const std::string& path, int elements, const std::function<void()>& stall = {},
                     const std::function<void()>& beforeClose = {}) {
  // Each element adds two tone changes and 5 ticks of sound. The pattern depends only on the
  // number of elements, so two calls with the same number must give identical files.
  cp::PlatformSettings s;
  s.sound = {cp::SoundKind::Wav, path};
  cp::ApplySettings(s);
  cp::Tone(500);
  cp::PumpTicks(3);
  cp::NoTone();
  cp::PumpTicks(2);
  if (stall) stall();
  for (int i = 1; i < elements; ++i) {
    cp::Tone(i % 2 ? 500 : 700);
    cp::PumpTicks(3);
    cp::NoTone();
    cp::PumpTicks(2);
  }
  // A writer that is still held has to be let go here, because CloseSound completes the file that
  // is read next.
  if (beforeClose) beforeClose();
  cp::CloseSound();
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Speaker, AStalledWavWriterHoldsUpNoToneChangeAndTheFileIsCompleteAfterwards) {
  testsupport::ScratchDir dir;
  constexpr int kElements = 300;
  // The same keying without a stall provides the bytes that the stalled run has to match.
  const std::string reference = KeyedWav((dir.path / "plain.wav").string(), kElements);
  // 300 elements of 5 ticks are 1500 ticks, about 7.5 s of sound, at two bytes a sample after the
  // 44-byte header.
  ASSERT_EQ(reference.size(), 44 + 2 * static_cast<size_t>(5 * kElements * cp::kTickPeriodNs * 22050 / 1000000000));

  const std::string path = (dir.path / "stalled.wav").string();
  StalledDisk& disk = StalledDisk::Get();
  // Armed before the hook is installed, so the first write of the new file is the one that is
  // held.
  disk.Arm();
  cp::SetWavWriteHook(StalledDisk::Hook);
  std::atomic<bool> changesDone{false}, watchdogFired{false};
  std::thread watchdog([&] {
    // The watchdog looks every 10 ms and gives up after 2000 turns, about 20 s.
    for (int i = 0; i < 2000 && !changesDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!changesDone.load()) {
      watchdogFired.store(true);
      disk.Release();
    }
  });
  uintmax_t sizeWhileStalled = 0;
  const std::string stalled = KeyedWav(
      path, kElements, [&] { disk.WaitEntered(); },
      [&] {
        changesDone.store(true);
        // Measured after the last tone change and before the release: 44 bytes are the header
        // alone, which proves that every change was accepted while no sample had been written.
        sizeWhileStalled = std::filesystem::file_size(path);
        disk.Release();
      });
  watchdog.join();
  // The hook goes only after KeyedWav has closed the sound, when the writer has no more use for
  // it.
  cp::SetWavWriteHook(nullptr);
  EXPECT_FALSE(watchdogFired.load()) << "a tone change waited for the stalled writer";
  EXPECT_EQ(sizeWhileStalled, 44u) << "the samples were written while the writer was held";
  EXPECT_EQ(stalled.size(), reference.size());
  // A plain comparison keeps a failure from printing two files of some 330,000 bytes each.
  EXPECT_TRUE(stalled == reference) << "the file after the stall differs";
}

// A writer held up for longer than its hand-over holds: the changes past it
// are dropped, counted and reported, never lost without a word.
TEST_F(Speaker, AWavWriterTooFarBehindReportsTheChangesItMissed) {
  testsupport::ScratchDir dir;
  HookMessages::Install();
  StalledDisk& disk = StalledDisk::Get();
  disk.Arm();
  cp::SetWavWriteHook(StalledDisk::Hook);
  // The first element's change is taken by the writer, which then stalls;
  // the other 2 * 2100 - 1 changes wait in the hand-over.
  constexpr int kElements = 2100;
  // 2100 elements make 4200 changes. One is with the writer and 4199 queue up, so the number
  // missed is 4199 less the capacity. A capacity of 4199 or more would leave nothing to report,
  // and kElements would have to grow.
  constexpr int kMissed = 2 * kElements - 1 - static_cast<int>(cp::kWavPendingChanges);
  KeyedWav((dir.path / "behind.wav").string(), kElements, [&] { disk.WaitEntered(); }, [&] { disk.Release(); });
  cp::SetWavWriteHook(nullptr);
  std::vector<std::string> messages = HookMessages::Taken();
  ASSERT_EQ(messages.size(), 1u);
  // The leading space makes the whole number match, not just the last digits of a larger one.
  EXPECT_NE(messages[0].find(" " + std::to_string(kMissed) + " tone changes"), std::string::npos) << messages[0];
}

TEST_F(Speaker, AnAlsaDeviceThatFailsIsReportedOnceAndNothingReachesStderr) {
  HookMessages::Install();
  // The ALSA library prints its own errors to stderr by default, which would spoil a full-screen
  // console.
  testing::internal::CaptureStderr();
  UseSound(cp::SoundKind::Alsa, "korvant_no_such_pcm", true);
  cp::Tone(600);
  cp::NoTone();
  cp::Tone(600);
  // The message comes from the sound thread, so the test polls for it, for 2 s at most.
  for (int i = 0; i < 400 && HookMessages::Taken().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cp::CloseSound();
  std::string err = testing::internal::GetCapturedStderr();
  std::vector<std::string> messages = HookMessages::Taken();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("korvant_no_such_pcm"), std::string::npos) << messages[0];
  EXPECT_EQ(err, "");
}

// ALSA's file plugin keeps what the device was sent: 48 kHz, 16-bit mono.
TEST_F(Speaker, AlsaPlaysTheToneToTheDeviceWithoutAWord) {
  // Opened only to find out whether the library is there, and closed again at once.
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) GTEST_SKIP() << "no libasound here";
  dlclose(lib);
  testsupport::ScratchDir dir;
  const std::string raw = (dir.path / "tone.raw").string();
  HookMessages::Install();
  testing::internal::CaptureStderr();
  UseSound(cp::SoundKind::Alsa, "file:FILE=" + raw + ",FORMAT=raw", true);
  cp::Tone(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cp::NoTone();
  cp::CloseSound();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> messages = HookMessages::Taken();
  EXPECT_TRUE(messages.empty()) << messages.front();

  std::ifstream in(raw, std::ios::binary);
  std::vector<int16_t> samples;
  // Reads one 16-bit sample at a time in the machine's byte order; an odd byte at the end stops
  // the loop and is left out.
  for (int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
  // The sounding part: from the first to the last loud sample.
  auto loud = [](int16_t v) { return std::abs(v) > 2000; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  // base() of the reverse iterator points just past the last loud sample. With no loud sample at
  // all, first is the end and last the beginning, so the check below fails as it should.
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  ASSERT_LT(first, last) << "no tone reached the device (" << samples.size() << " samples)";
  int rising = 0;
  // Counts one step from negative to non-negative per cycle: 0.3 s of 500 Hz gives about 150, and
  // 150 / 0.3 is 500 again.
  for (auto it = first + 1; it < last; ++it) rising += *(it - 1) < 0 && *it >= 0;
  double seconds = static_cast<double>(last - first) / 48000;
  // The limit is below the 300 ms of the tone, because starting the device takes part of that
  // time.
  EXPECT_GT(seconds, 0.2);
  EXPECT_NEAR(rising / seconds, 500, 25);
}

// Between two messages the device rests: nothing more reaches it once the
// silence has lasted, and the next tone wakes it and is played whole.
TEST_F(Speaker, AlsaRestsInSilenceAndWakesForTheNextTone) {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) GTEST_SKIP() << "no libasound here";
  dlclose(lib);
  testsupport::ScratchDir dir;
  const std::string raw = (dir.path / "tone.raw").string();
  UseSound(cp::SoundKind::Alsa, "file:FILE=" + raw + ",FORMAT=raw", true);
  cp::Tone(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  cp::NoTone();
  // The pause is long enough for the device to come to rest; the file size taken after it must
  // then hold for another 500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto resting = std::filesystem::file_size(raw);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(std::filesystem::file_size(raw), resting) << "the device was fed while silent";
  cp::Tone(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cp::NoTone();
  cp::CloseSound();

  std::ifstream in(raw, std::ios::binary);
  std::vector<int16_t> samples;
  for (int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
  // Two bytes make a sample, so half the file size is the index at which the second tone's part
  // begins.
  const size_t restAt = static_cast<size_t>(resting / 2);
  ASSERT_GT(samples.size(), restAt);
  auto loud = [](int16_t v) { return std::abs(v) > 2000; };
  // Searching from the resting point leaves the first tone out. If no second tone came, first is
  // the end of the samples and cannot lie before last.
  auto first = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(restAt), samples.end(), loud);
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  ASSERT_LT(first, last) << "the second tone never reached the device";
  EXPECT_GT(static_cast<double>(last - first) / 48000, 0.2);
}

}  // namespace
