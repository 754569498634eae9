// The voice keyer through the in-memory voice output and the recording
// ports: what plays is the file's samples, PTT spans them, Esc cuts them
// within a buffer, bad files are told, recordings replace the old message
// only when they worked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "console/platform/settings.h"
#include "console/platform/sound.h"
#include "console/platform/wavfile.h"
#include "korvant/app/editors.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/hotkeys.h"
#include "korvant/data/devicesfile.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/voice/voice.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace cp = console::platform;
namespace files = console::platform::files;
namespace key = console::platform::key;
using hl::PushKeys;

// Register address of the first serial port's modem control register, base 0x3F8 plus 4, not the
// port's base. BindKeyingRegister in UseVoice takes this form.
constexpr uint16_t kCom1 = 0x3F8 + 4;

// A WAV file written byte by byte as the format describes it (the test's
// own writer, not the program's).
std::string HandWav(int rate, int channels, int bits, const std::vector<int>& stored) {
  // Appends the low n bytes of v, least significant first, so 11025 (0x2B11) in four bytes becomes
  // 11 2B 00 00. Higher bits are dropped, which lets the same helper write 8-bit and 16-bit
  // samples.
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  int bytes = bits / 8;
  std::string data;
  for (int v : stored) le(data, static_cast<uint32_t>(v), bytes);
  std::string s = "RIFF";
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
  // header make 36, plus the samples. 200 samples of 8 bits give 236.
  le(s, static_cast<uint32_t>(36 + data.size()), 4);
  s += "WAVEfmt ";
  le(s, 16, 4);
  // From here the fields lie at fixed offsets that the refusal test patches: format tag at 20,
  // channels at 22, rate at 24, bits at 34. The data chunk begins at 36.
  le(s, 1, 2);
  le(s, static_cast<uint32_t>(channels), 2);
  le(s, static_cast<uint32_t>(rate), 4);
  le(s, static_cast<uint32_t>(rate * channels * bytes), 4);
  le(s, static_cast<uint32_t>(channels * bytes), 2);
  le(s, static_cast<uint32_t>(bits), 2);
  s += "data";
  le(s, static_cast<uint32_t>(data.size()), 4);
  return s + data;
}

// A ramp of stored values and what each means as a 16-bit sample.
struct Ramp {
  // Stereo values lie interleaved in one row, so the length counts values, not frames.
  std::vector<int> stored;
  std::vector<int16_t> played;
};
// The factors 7 and 397 are odd and so share no divisor with 256 and 65536: the ramp runs through
// every value before it repeats. Neighbours differ, so a lost, doubled or shifted sample shows up
// in a comparison.
Ramp MakeRamp(size_t count, int bits) {
  Ramp r;
  for (size_t i = 0; i < count; ++i) {
    if (bits == 8) {
      int v = static_cast<int>(i * 7 % 256);
      r.stored.push_back(v);
      // 8-bit WAV samples are unsigned with silence at 128. Stored 0 becomes -32768, 128 becomes 0
      // and 255 becomes 32512.
      r.played.push_back(static_cast<int16_t>((v - 128) * 256));
    } else {
      int v = static_cast<int>(i * 397 % 65536) - 32768;
      // The mask keeps the two's complement pattern as a positive number: -32768 is stored as
      // 0x8000 and goes into the file as 00 80.
      r.stored.push_back(v & 0xFFFF);
      r.played.push_back(static_cast<int16_t>(v));
    }
  }
  return r;
}

// Polls on the calling thread about once a millisecond. The condition may have side effects, as
// the recording test's has: it runs at least once and not again after it returned true. The time
// limit only ends a run that hangs.
bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The PTT changes the port recorded, as (ms, on).
std::vector<std::pair<double, bool>> PttChanges() {
  std::vector<std::pair<double, bool>> out;
  // Leading "off" events are skipped and repeats merged, so the list starts with "on" and
  // alternates. Off, on, on, off at 0, 5, 6 and 300 ms give (5, on) and (300, off). Two entries
  // mean one complete transmission, none means PTT never went on.
  for (const cp::LineEvent& e : cp::RecordedLines())
    if (out.empty() ? e.ptt : e.ptt != out.back().second) out.emplace_back(e.ms, e.ptt);
  return out;
}

TEST(WavFormat, ReadsEightAndSixteenBitMonoAndStereoAndWritesThemBack) {
  for (int bits : {8, 16})
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bit, " + std::to_string(channels) + " channels");
      Ramp ramp = MakeRamp(200, bits);
      std::string bytes = HandWav(11025, channels, bits, ramp.stored);
      std::string problem;
      auto sound = cp::ParseWav(bytes, problem);
      ASSERT_TRUE(sound) << problem;
      EXPECT_EQ(sound->rate, 11025);
      EXPECT_EQ(sound->channels, channels);
      // The 200 stored values are 200 frames in mono but 100 in stereo.
      EXPECT_EQ(sound->frames(), 200u / static_cast<size_t>(channels));
      EXPECT_EQ(sound->samples, ramp.played);
      // The samples are held as 16 bit whatever the file had, so the parsed sound must also
      // remember the file's width: an 8-bit file has to come back as an 8-bit file.
      EXPECT_EQ(cp::WavBytes(*sound), bytes);
    }
}

TEST(WavFormat, SkipsOtherChunksAndRefusesWhatIsNoPcmOfEightOrSixteenBit) {
  std::string good = HandWav(8000, 1, 16, {1, 2, 3});
  // A LIST chunk of odd length (padded) between fmt and data.
  std::string listed = good.substr(0, 36) + "LIST" + std::string("\x03\0\0\0abc\0", 8) + good.substr(36);
  std::string problem;
  // The RIFF size at the front still counts only the bytes before the insertion, so the parser has
  // to find the data by walking the chunk sizes.
  auto sound = cp::ParseWav(listed, problem);
  ASSERT_TRUE(sound) << problem;
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{1, 2, 3}));

  // Overwrites one little-endian 16-bit header field in a copy, so that each case differs from the
  // good file in a single field.
  auto patched = [&](size_t at, uint16_t v) {
    std::string s = good;
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  struct Case {
    std::string bytes;
    const char* says;
  };
  // Offsets 20, 34 and 22 are the format tag, the bits and the channels. The last two cases cut
  // the file at its chunk borders: one ends after fmt, the other joins the 12-byte RIFF header
  // directly to the data chunk.
  const Case cases[] = {
      {"RIFF\0\0\0\0WAVX", "not a WAV"},
      {"hello", "not a WAV"},
      {patched(20, 3), "not PCM"},        // float
      {patched(34, 24), "24 bit"},
      {patched(22, 3), "3 channels"},
      {good.substr(0, 36), "without data"},
      {good.substr(0, 12) + good.substr(36), "data before"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or the text of an earlier refusal could satisfy the search below.
    problem.clear();
    EXPECT_FALSE(cp::ParseWav(c.bytes, problem)) << c.says;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

TEST(VoiceSettings, TheVoiceRowsOfTheDevicesFile) {
  cp::PlatformSettings s;
  // The row names are read in either letter case, and only the first colon of a value separates
  // the kind from the rest: alsa:hw:1,0 leaves hw:1,0 as the device.
  auto problems = ParseDevicesFile("VOICE = /srv/voice\nVOICE.OUT = wav:out.wav\nvoice.in = alsa:hw:1,0\n", s);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.voice.directory, "/srv/voice");
  EXPECT_TRUE(s.voice.outSet);
  EXPECT_EQ(s.voice.out, (cp::SoundSetting{cp::SoundKind::Wav, "out.wav"}));
  EXPECT_EQ(s.voice.in, (cp::SoundSetting{cp::SoundKind::Alsa, "hw:1,0"}));
  cp::PlatformSettings t;
  problems = ParseDevicesFile("VOICE.OUT = speaker\nVOICE.IN = record\n", t);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("VOICE.OUT takes"), std::string::npos);
  // A refused row must leave the setting as if it had not been given.
  EXPECT_FALSE(t.voice.outSet);
}

class VoiceTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    UseVoice("VOICE.OUT = record\nVOICE.IN = wav:mic.wav\n");
  }
  void TearDown() override {
    // Playing and recording go on beside the test's thread, so they are stopped before the devices
    // under them are replaced by the default settings.
    cp::StopVoice();
    cp::ApplySettings(cp::PlatformSettings{});
    cp::SetVoiceKeyHook(nullptr);
    RunTest::TearDown();
  }
  // Builds the settings from scratch, so a second call replaces everything SetUp chose and must
  // name again each row it still needs. A failed assertion here leaves only this function; the
  // calling test goes on.
  static void UseVoice(const std::string& lines) {
    cp::PlatformSettings s;
    s.serial[0].kind = cp::DeviceKind::Record;
    s.sound.kind = cp::SoundKind::Record;
    auto problems = ParseDevicesFile(lines, s);
    ASSERT_TRUE(problems.empty()) << problems.front();
    cp::ApplySettings(s);
    BindKeyingRegister(kCom1, false);
    // The mode is kept both in the QSO table and in the keyer, and both must say SSB. The tests
    // read the table's to see whether a function key switched to CW.
    qsoTable.modeIndex = kSsb;
    SetKeyingMode(kSsb);
    InstallVoiceKeyer();
    // Cleared last, so that line changes made by the set-up itself do not count as a test's PTT
    // changes.
    cp::ClearRecordedLines();
    cp::ClearRecordedVoice();
  }
  // A running total. Tests read it before they start a clip and wait for it to rise, so a clip
  // that ends quickly is not missed and an earlier one is not taken for it.
  static uint64_t Done() { return cp::CurrentVoiceStatus().clipsDone; }
  // The state after the latest recorded event; with no event yet PTT counts as off.
  static bool PttOn() {
    auto lines = cp::RecordedLines();
    return !lines.empty() && lines.back().ptt;
  }
  static std::string MessageLine() { return hl::TextAt(14, 50, 19); }
};

TEST_F(VoiceTest, EveryKindOfFilePlaysItsSamplesWithPttAroundThem) {
  struct Case {
    int key, bits, channels, rate;
  };
  // The rates all divide by 5, so 200 ms is a whole number of frames: F4 gets 22050 / 5 * 2 = 8820
  // values, which are 4410 stereo frames.
  const Case cases[] = {{1, 8, 1, 8000}, {2, 16, 1, 8000}, {3, 8, 2, 11025}, {4, 16, 2, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE("F" + std::to_string(c.key));
    // 0.2 s of sound
    Ramp ramp = MakeRamp(static_cast<size_t>(c.rate / 5 * c.channels), c.bits);
    files::Replace(VoiceFileName(c.key), HandWav(c.rate, c.channels, c.bits, ramp.stored));
    cp::ClearRecordedLines();
    cp::ClearRecordedVoice();
    uint64_t before = Done();
    ASSERT_EQ(PlayVoiceKey(c.key).start, VoiceStart::Playing);
    // The PTT list is read right after this wait, so the test relies on PTT having dropped by the
    // time the clip counts as done.
    ASSERT_TRUE(WaitFor([&] { return Done() > before; }));
    EXPECT_EQ(cp::RecordedVoice(), ramp.played);
    auto ptt = PttChanges();
    ASSERT_EQ(ptt.size(), 2u);
    EXPECT_TRUE(ptt[0].second);
    EXPECT_FALSE(ptt[1].second);
    // lead, the 200 ms of the file and the tail
    EXPECT_GE(ptt[1].first - ptt[0].first, kVoiceLeadMs + 200 + kVoiceTailMs - 5);
  }
}

TEST_F(VoiceTest, EscStopsTheSoundAndDropsPttWithinABuffer) {
  Ramp ramp = MakeRamp(8000 * 5, 16);  // 5 s
  files::Replace("F2.WAV", HandWav(8000, 1, 16, ramp.stored));
  uint64_t before = Done();
  ASSERT_EQ(PlayVoiceKey(2).start, VoiceStart::Playing);
  // 4000 samples are half a second at 8000 Hz, so Esc falls well inside the sound, with nine
  // tenths of the file unplayed.
  ASSERT_TRUE(WaitFor([] { return cp::RecordedVoice().size() >= 4000; }));
  ASSERT_TRUE(PttOn());
  size_t atEsc = cp::RecordedVoice().size();
  // Esc cuts the sound, and Enter then ends the field so that EditCall returns.
  PushKeys({key::Esc, key::Enter});
  std::string text;
  EditCall(column::Call, 1, 14, text);
  EXPECT_FALSE(PttOn());  // at once, on the main thread
  ASSERT_TRUE(WaitFor([&] { return Done() > before; }));
  size_t played = cp::RecordedVoice().size();
  EXPECT_LT(played, ramp.played.size());
  // Two buffers, 160 samples or 20 ms, are allowed because the size was read before the editor had
  // even taken the Esc.
  EXPECT_LE(played - atEsc, 2u * 80);  // buffers of 10 ms: 80 samples
  EXPECT_FALSE(PttOn());
  // Exactly one on and one off: the end of the cut clip must not key PTT again.
  EXPECT_EQ(PttChanges().size(), 2u);
}

TEST_F(VoiceTest, TheFunctionKeysPlayInSsbAndDoWhatTheyDidWithoutAFile) {
  Ramp ramp = MakeRamp(800, 16);
  files::Replace("F3.WAV", HandWav(8000, 1, 16, ramp.stored));
  using Editor = ExitCode (*)(int, int, int, std::string&);
  const std::pair<Editor, int> editors[] = {{EditCall, column::Call}, {EditSerial, column::SerialRcvd}};
  for (auto [edit, col] : editors) {
    uint64_t before = Done();
    cp::ClearRecordedVoice();
    PushKeys({hotkey::F3, key::Enter});
    std::string text;
    edit(col, 1, col == column::Call ? 14 : 4, text);
    ASSERT_TRUE(WaitFor([&] { return Done() > before; }));
    EXPECT_EQ(cp::RecordedVoice(), ramp.played);
    EXPECT_EQ(qsoTable.modeIndex, kSsb);  // not switched to CW
    // The key was used up by the voice file, so no CW text was queued beside it.
    EXPECT_TRUE(TransmitBufferEmpty());
  }
  // F4 has no file: the call field's key switches the new QSO to CW and
  // sends the buffer, as without a voice keyer.
  PushKeys({hotkey::F4, key::Enter});
  std::string text;
  EditCall(column::Call, 1, 14, text);
  EXPECT_EQ(qsoTable.modeIndex, kCw);
  EXPECT_FALSE(TransmitBufferEmpty());
  StopSending();
}

TEST_F(VoiceTest, AMissingUnreadableOrBadFileIsToldAndNothingIsKeyed) {
  EXPECT_EQ(PlayVoiceKey(5).start, VoiceStart::NoFile);
  // Has the RIFF and WAVE marks but no fmt chunk, while F7 below is a well-formed file with zero
  // samples. The two fail at different stages and so give different messages.
  files::Replace("F6.WAV", "RIFF....WAVEjunk");
  files::Replace("F7.WAV", HandWav(8000, 1, 16, {}));
  ASSERT_EQ(mkdir("F8.WAV", 0755), 0);  // there, but no file to read
  struct Case {
    uint16_t key;
    const char* says;
  };
  const Case cases[] = {{hotkey::F6, "F6.WAV: WAV WITHOUT FORMAT"}, {hotkey::F7, "F7.WAV: NO SOUND"}, {hotkey::F8, "F8.WAV: "}};
  for (const Case& c : cases) {
    PushKeys({c.key, key::Enter});
    std::string text;
    EditCall(column::Call, 1, 14, text);
    EXPECT_NE(MessageLine().find(c.says), std::string::npos) << MessageLine();
    // A file that exists but cannot be played does not fall back to the CW action; only a missing
    // file does, as F4 shows in the test above.
    EXPECT_EQ(qsoTable.modeIndex, kSsb);
  }
  EXPECT_TRUE(PttChanges().empty());
  EXPECT_TRUE(cp::RecordedVoice().empty());
  rmdir("F8.WAV");
}

TEST_F(VoiceTest, TheVoiceDirectoryServesWhatTheContestDirectoryHasNot) {
  ASSERT_EQ(mkdir("voice", 0755), 0);
  files::Replace("voice/F9.WAV", HandWav(8000, 1, 16, {5, 6, 7}));
  files::Replace("voice/F1.WAV", HandWav(8000, 1, 16, {9}));
  files::Replace("F1.WAV", HandWav(8000, 1, 16, {1}));
  // Applied again because SetUp's settings name no voice directory.
  UseVoice("VOICE.OUT = record\nVOICE = voice\n");
  // F9 is only in the voice directory, F1 is in both and the current directory wins, F2 is in
  // neither.
  EXPECT_EQ(FindVoiceFile(9), "voice/F9.WAV");
  EXPECT_EQ(FindVoiceFile(1), "F1.WAV");
  EXPECT_EQ(FindVoiceFile(2), "");
}

TEST_F(VoiceTest, TheCqLoopRepeatsF1sFileInSsbAndTheTextWithoutOne) {
  Ramp ramp = MakeRamp(400, 16);
  files::Replace("F1.WAV", HandWav(8000, 1, 16, ramp.stored));
  {
    cp::TimerGuard guard;
    keyingState.cqLoopOn = true;
    keyingState.cqLoopInterval = 3;
    keyingState.cqText.assign("CQ TEST");
  }
  // Does the timer's part by hand, under the guard as a tick would be. ServiceVoiceKeyer runs
  // after the guard is released, on the main thread.
  auto slow = [] {
    cp::TimerGuard guard;
    KeyerSlowTick();
  };
  for (int round = 1; round <= 2; ++round) {
    uint64_t before = Done();
    // Ten passes are ample for an interval of 3, and the loop stops ticking as soon as a clip
    // leaves the idle phase.
    for (int i = 0; i < 10 && cp::CurrentVoiceStatus().phase == cp::VoicePhase::Idle; ++i) {
      slow();
      ServiceVoiceKeyer();
    }
    ASSERT_TRUE(WaitFor([&] { return Done() > before; })) << round;
    EXPECT_TRUE(TransmitBufferEmpty());
  }
  // Nothing is cleared between the rounds: two plays of 400 samples make 800, and four changes
  // show that PTT dropped between the calls.
  EXPECT_EQ(cp::RecordedVoice().size(), 2 * ramp.played.size());
  EXPECT_EQ(PttChanges().size(), 4u);
  // Without the file the loop sends its text as it always did.
  files::Remove("F1.WAV");
  for (int i = 0; i < 10 && TransmitBufferEmpty(); ++i) {
    slow();
    ServiceVoiceKeyer();
  }
  EXPECT_EQ(TransmitText(), std::string("CQ TEST") + kCqEndMark);
  StopSending();
}

TEST_F(VoiceTest, ARecordingReplacesTheMessageOnlyWhenItWorked) {
  files::Replace("F3.WAV", HandWav(8000, 1, 16, {1, 2, 3}));
  std::string old = files::ReadAll("F3.WAV").value();
  // No microphone file: the recording fails, the old message stays.
  std::string message;
  // Starting succeeds even without a microphone file; the failure arrives later among the messages
  // of ServiceVoiceKeyer. That is why the wait below calls it and keeps what it returns.
  ASSERT_TRUE(StartVoiceRecording(3, message));
  std::vector<std::string> said;
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& s : ServiceVoiceKeyer()) said.push_back(s);
    return !said.empty();
  }));
  EXPECT_NE(said[0].find("F3.WAV NOT RECORDED"), std::string::npos) << said[0];
  EXPECT_EQ(files::ReadAll("F3.WAV").value(), old);

  // Esc before anything came: nothing recorded, the old message stays. The
  // microphone gives no sample at all, so that no sample can come before
  // the Esc however late this thread runs.
  files::Replace("mic.wav", HandWav(22050, 1, 16, {}));
  // Emptied before each new recording, or the previous message would end the next wait at once.
  said.clear();
  ASSERT_TRUE(StartVoiceRecording(3, message));
  StopVoiceKeyer();
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& s : ServiceVoiceKeyer()) said.push_back(s);
    return !said.empty();
  }));
  EXPECT_EQ(files::ReadAll("F3.WAV").value(), old) << said[0];

  Ramp ramp = MakeRamp(2205, 16);  // 0.1 s at 22050
  std::string mic = HandWav(22050, 1, 16, ramp.stored);
  files::Replace("mic.wav", mic);

  // Shift-F3 in the serial field records the microphone until Esc.
  said.clear();
  // Function key codes lie 0x100 apart, so two steps from Shift-F1 give Shift-F3.
  PushKeys({static_cast<uint16_t>(key::ShiftF1 + 0x200), key::Enter});
  std::string text;
  EditSerial(column::SerialRcvd, 1, 4, text);
  EXPECT_NE(MessageLine().find("RECORDING F3.WAV"), std::string::npos) << MessageLine();
  // Stopping before all 2205 samples have arrived would save a shorter file and fail the byte
  // comparison below.
  ASSERT_TRUE(WaitFor([&] { return cp::CurrentVoiceStatus().samplesRecorded == ramp.played.size(); }));
  StopVoiceKeyer();
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& s : ServiceVoiceKeyer()) said.push_back(s);
    return !said.empty();
  }));
  EXPECT_NE(said[0].find("F3.WAV RECORDED"), std::string::npos) << said[0];
  // Equal to the last byte, so the recording keeps the microphone's 22050 Hz, one channel and 16
  // bits.
  EXPECT_EQ(files::ReadAll("F3.WAV").value(), mic);
  EXPECT_TRUE(PttChanges().empty());  // recording does not transmit
}

}  // namespace
}  // namespace korvant::testing
