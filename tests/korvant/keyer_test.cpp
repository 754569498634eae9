// The keying engine pumped by hand through the recording port and speaker:
// what goes out on the key line is decoded back to text with a Morse table
// of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "console/platform/backend.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "console/platform/settings.h"
#include "console/platform/shiftflags.h"
#include "console/platform/sound.h"
#include "console/platform/timer.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/editfield.h"
#include "korvant/app/editors.h"
#include "korvant/app/startup.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/app/sending.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

constexpr uint16_t Fn(int n) { return static_cast<uint16_t>(key::F1 + (n - 1) * 0x100); }
constexpr uint16_t kCom1 = 0x3F8 + 4, kCom2 = 0x2F8 + 4, kLpt1 = 0x378 + 2;

// International Morse, as an operator would write it down (the keyer's "="
// is the comma's pattern).
const std::map<std::string, char> kMorse = {
    {".-", 'A'},     {"-...", 'B'},   {"-.-.", 'C'},   {"-..", 'D'},    {".", 'E'},      {"..-.", 'F'},
    {"--.", 'G'},    {"....", 'H'},   {"..", 'I'},     {".---", 'J'},   {"-.-", 'K'},    {".-..", 'L'},
    {"--", 'M'},     {"-.", 'N'},     {"---", 'O'},    {".--.", 'P'},   {"--.-", 'Q'},   {".-.", 'R'},
    {"...", 'S'},    {"-", 'T'},      {"..-", 'U'},    {"...-", 'V'},   {".--", 'W'},    {"-..-", 'X'},
    {"-.--", 'Y'},   {"--..", 'Z'},   {".----", '1'},  {"..---", '2'},  {"...--", '3'},  {"....-", '4'},
    {".....", '5'},  {"-....", '6'},  {"--...", '7'},  {"---..", '8'},  {"----.", '9'},  {"-----", '0'},
    {"..--..", '?'}, {"-..-.", '/'},  {"--..--", '='},
};

// The key line after each keyer call: '1' down, '0' up.
struct Keyed {
  std::string line;
  int calls = 0;
};

class KeyerTest : public RunBTest {
 protected:
  void SetUp() override {
    RunBTest::SetUp();
    Ports(2, 1, false);
    LogQsos(6);  // the new QSO is number 7
    qsoTable.modeIndex = kCw;
    contest.ownCall = "OK1XYZ";
    contest.ownLocator = "JO60AA";
    SetDefaultCwMessages();
    UseKeyingPort(kCom1);
    SetKeyerSpeed(22);
    ShareWithKeyer();
    cp::UseSimulatedShiftFlags(0);
    cp::ClearRecordedLines();
    cp::ClearRecordedTones();
  }

  static void Ports(int serial, int parallel, bool swap) {
    cp::PlatformSettings s;
    for (int i = 0; i < serial; ++i) {
      s.serial[i].kind = cp::DeviceKind::Record;
      s.serial[i].swapKeyPtt = swap;
    }
    for (int i = 0; i < parallel; ++i) s.parallel[i].kind = cp::DeviceKind::Record;
    s.sound.kind = cp::SoundKind::Record;
    cp::ApplySettings(s);
  }

  static void Call() {
    cp::TimerGuard guard;
    KeyerTick();
  }
  static void Slow() {
    cp::TimerGuard guard;
    KeyerSlowTick();
  }
  static bool KeyDown() {
    auto lines = cp::RecordedLines();
    return !lines.empty() && lines.back().key;
  }
  static bool PttOn() {
    auto lines = cp::RecordedLines();
    return !lines.empty() && lines.back().ptt;
  }

  // One slow tick releases the keyingState; then keyer calls until the buffer is
  // empty.
  static Keyed KeyAll(int limit = 60000) {
    Slow();
    Keyed k;
    while (!TransmitBufferEmpty() && k.calls < limit) {
      Call();
      ++k.calls;
      k.line.push_back(KeyDown() ? '1' : '0');
    }
    return k;
  }

  // Runs of equal key states: "1x9 0x30" style, for the short cases.
  static std::string Runs(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
      size_t j = line.find_first_not_of(line[i], i);
      if (j == std::string::npos) j = line.size();
      if (!out.empty()) out += ' ';
      out += line[i] + ("x" + std::to_string(j - i));
      i = j;
    }
    return out;
  }

  // Back to text with the default timing at 22 WPM: down 9 a dot, 27 a
  // dash; up 8 inside a character, 30 between characters, 38 and more a
  // word space.
  static std::string Decode(const std::string& line) {
    std::string text, symbol;
    auto flush = [&] {
      if (symbol.empty()) return;
      auto it = kMorse.find(symbol);
      text += it == kMorse.end() ? '#' : it->second;
      symbol.clear();
    };
    size_t i = line.find('1');
    while (i != std::string::npos && i < line.size()) {
      size_t up = line.find('0', i);
      if (up == std::string::npos) up = line.size();
      symbol += up - i < 18 ? '.' : '-';
      size_t next = line.find('1', up);
      if (next == std::string::npos) break;
      size_t gap = next - up;
      if (gap >= 30) flush();
      if (gap >= 38) text += ' ';
      i = next;
    }
    flush();
    return text;
  }
};

TEST_F(KeyerTest, TimingFollowsSpeedAndRatios) {
  struct Case {
    int speed, dotDash;
    double dotSpace;
    KeyerTiming want;
  };
  const Case cases[] = {
      {22, 600, 1.0, {9, 27, 6, 27}},    // the defaults
      {40, 600, 1.0, {5, 15, 4, 15}},    // 3.5 rounds away from zero
      {10, 1200, 1.5, {20, 120, 21, 120}},
      {44, 400, 0.6, {4, 9, 2, 9}},
      {0, 600, 1.0, {200, 600, 140, 600}},  // a set-up file's 0 must not divide by zero
  };
  for (const Case& c : cases) EXPECT_EQ(TimingFor(c.speed, c.dotDash, c.dotSpace), c.want) << c.speed;
}

TEST_F(KeyerTest, CharactersTakeTheirCallsAndKeyTheirElements) {
  struct Case {
    const char* text;
    int calls;
    const char* runs;
  };
  // By hand with dot 9, dash 27, element gap 6, character gap 27: a dot is
  // 10 calls, a dash 28, an element gap 7, the character gap 28, the finish 1.
  const Case cases[] = {
      {"E", 39, "1x9 0x30"},
      {"e", 39, "1x9 0x30"},
      {"T", 57, "1x27 0x30"},
      {"I", 56, "1x9 0x8 1x9 0x30"},
      {"EE", 78, "1x9 0x30 1x9 0x30"},
      {"E E", 86, "1x9 0x38 1x9 0x30"},       // a space adds element gap + 2
      {"E  E", 94, "1x9 0x46 1x9 0x30"},
      {" E", 47, "0x8 1x9 0x30"},             // a leading space delays the first element
      {",", 1, "0x1"},                        // not in the table: one call, nothing keyed
      {"\x82", 1, "0x1"},                     // nor a code-page letter
      {"E%", 40, "1x9 0x31"},                 // a "%" at the end is removed
      {"=", 196, "1x27 0x8 1x27 0x8 1x9 0x8 1x9 0x8 1x27 0x8 1x27 0x30"},
      // markers in the middle: one call each, nothing keyed
      {"E%XE", 79, "1x9 0x31 1x9 0x30"},      // an unknown macro: both characters go
      {"E#E", 79, "1x9 0x31 1x9 0x30"},       // nothing typed after INS
      {"E\xFF" "E", 79, "1x9 0x31 1x9 0x30"},   // the CQ end mark
  };
  for (const Case& c : cases) {
    QueueText(c.text);
    Keyed k = KeyAll();
    EXPECT_EQ(k.calls, c.calls) << c.text;
    EXPECT_EQ(Runs(k.line), c.runs) << c.text;
  }
}

// Every character of the keyer's table against the test's own International
// Morse: the key line, read back as dots (9 down) and dashes (27 down), gives
// the pattern, and the call count follows from the pattern alone.
TEST_F(KeyerTest, EveryCharacterKeysItsInternationalPattern) {
  for (const auto& [pattern, ch] : kMorse) {
    QueueText(std::string(1, ch));
    Keyed k = KeyAll();
    std::string got;
    for (const std::string& run : [&] {
           std::vector<std::string> downs;
           for (size_t i = 0; (i = k.line.find('1', i)) != std::string::npos;) {
             size_t j = k.line.find('0', i);
             downs.push_back(k.line.substr(i, j - i));
             i = j;
           }
           return downs;
         }())
      got += run.size() == 9 ? '.' : run.size() == 27 ? '-' : '?';
    EXPECT_EQ(got, pattern) << ch;
    int calls = 0;
    for (char e : pattern) calls += e == '.' ? 10 : 28;
    calls += (static_cast<int>(pattern.size()) - 1) * 7 + 28 + 1;
    EXPECT_EQ(k.calls, calls) << ch;
  }
}

TEST_F(KeyerTest, SpeedMarkersChangeTheSpeedFromTheNextCharacter) {
  keyerSettings.qrqOffset = 18;  // 40 WPM: dot 5, dash 15, gaps 4 and 15
  SetKeyerSpeed(22);
  QueueText("E+E-E");
  Keyed k = KeyAll();
  // E at 22 (39), "+" (1), E at 40 (6 + 16 + 1), "-" (1), E at 22 (39)
  EXPECT_EQ(k.calls, 39 + 1 + 23 + 1 + 39);
  EXPECT_EQ(Runs(k.line), "1x9 0x31 1x5 0x19 1x9 0x30");
  // Unlike the speed keys, the markers leave the keys typed meanwhile: the
  // operator is still typing the call while the exchange goes out.
  hl::Start();
  hl::PushText("DL1");
  QueueText("+E-");
  KeyAll();
  EXPECT_EQ(hl::KeysLeft(), 3u);
}

TEST_F(KeyerTest, PttCoversTheMessageInCwAndDropsOnTheFirstCallAfterIt) {
  QueueText("E");
  Call();
  EXPECT_TRUE(PttOn()) << "PTT at once";
  EXPECT_FALSE(KeyDown()) << "keying waits for the next slow tick";
  Keyed k = KeyAll();
  EXPECT_EQ(k.calls, 39);
  EXPECT_TRUE(PttOn()) << "still on as the last character finishes";
  Call();
  EXPECT_FALSE(PttOn());
  EXPECT_TRUE(console::platform::FastTicksIdle()) << "nothing queued: the fast ticks may rest";
  QueueText("E");
  EXPECT_FALSE(console::platform::FastTicksIdle()) << "queued text wakes them";
}

TEST_F(KeyerTest, PhonePttFollowsCapsLockUntilItIsToggledByHand) {
  qsoTable.modeIndex = kSsb;
  ShareWithKeyer();
  struct Step {
    const char* what;
    void (*act)();
    bool ptt;
  };
  const Step steps[] = {
      {"caps lock on", [] { cp::UseSimulatedShiftFlags(cp::kShiftCapsLock); }, true},
      {"caps lock off", [] { cp::UseSimulatedShiftFlags(0); }, false},
      {"# by hand", [] { TogglePttByHand(); }, true},
      {"caps lock no longer counts", [] { cp::UseSimulatedShiftFlags(0); }, true},
      {"# again", [] { TogglePttByHand(); }, false},
      {"frozen against caps lock on", [] { cp::UseSimulatedShiftFlags(cp::kShiftCapsLock); }, false},
      {"CAPSLOCK thaws", [] { ThawCapsLock(); }, true},
  };
  for (const Step& s : steps) {
    s.act();
    Slow();
    EXPECT_EQ(PttOn(), s.ptt) << s.what;
  }
  QueueText("E");
  Call();
  EXPECT_TRUE(PttOn()) << "in SSB the keyer call leaves PTT to Caps Lock";
}

// PTT switched on in SSB, then the mode goes to CW with nothing queued:
// the fast ticks rest, so only the mode change itself (and the slow tick
// after it) can drop PTT. The radio's mode follow arrives as the same Alt-F4.
TEST_F(KeyerTest, AModeChangeToCwDropsThePttOfSsb) {
  constexpr uint16_t kCwKey = 107 << 8, kSsbKey = 106 << 8;  // Alt-F4, Alt-F3
  struct Case {
    const char* what;
    void (*pttOn)();
  };
  const Case cases[] = {
      {"# in the call field", [] { hl::PushKey('#'); }},
      {"< in the call field", [] { hl::PushKey('<'); }},
      {"Caps Lock", [] { cp::UseSimulatedShiftFlags(cp::kShiftCapsLock); }},
  };
  entry.editorsEnabled = true;
  editor.number = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThawCapsLock();
    keyingState.capsLockPtt = false;
    cp::UseSimulatedShiftFlags(0);
    qsoTable.modeIndex = kSsb;
    ShareWithKeyer();
    Slow();
    ASSERT_FALSE(PttOn());
    std::string call;
    c.pttOn();
    hl::PushKey(kSsbKey);  // ends the editor once the PTT key was taken
    EditCall(8, 1, 14, call);
    Slow();
    ASSERT_TRUE(PttOn()) << "PTT on in SSB";
    hl::PushKey(kCwKey);
    EditCall(8, 1, 14, call);
    ASSERT_EQ(qsoTable.modeIndex, kCw);
    EXPECT_FALSE(PttOn()) << "at once, without a keyer call";
    Slow();
    EXPECT_FALSE(PttOn()) << "and the slow tick keeps it down";
    cp::UseSimulatedShiftFlags(0);
  }
  // Back to SSB: the PTT asked for there returns at once.
  keyingState.capsLockPtt = true;
  ChangeMode(Mode::Ssb);
  EXPECT_TRUE(PttOn());
}

// Whatever leaves CW text queued in SSB (the mode changed by Alt-F3 or by
// the radio in the middle of a message, the keyboard sender, a CQ loop going
// on), the key may not go down without PTT: the amplifier and the relays
// would switch under power. Once the text is out, Caps Lock has PTT again.
TEST_F(KeyerTest, TheKeyNeverGoesDownWithoutPttInSsb) {
  struct Case {
    const char* what;
    bool queuedInCw;
  };
  for (Case c : {Case{"mode changed to SSB while sending", true}, Case{"queued in SSB", false}}) {
    SCOPED_TRACE(c.what);
    qsoTable.modeIndex = c.queuedInCw ? kCw : kSsb;
    ShareWithKeyer();
    QueueText("TEST");
    Slow();
    for (int i = 0; i < 40; ++i) Call();
    qsoTable.modeIndex = kSsb;
    ShareWithKeyer();
    int down = 0;
    for (int i = 0; i < 60000 && !TransmitBufferEmpty(); ++i) {
      if (i % 11 == 0) Slow();
      Call();
      if (KeyDown()) {
        ++down;
        ASSERT_TRUE(PttOn()) << "key down without PTT at call " << i;
      }
    }
    EXPECT_GT(down, 0);
    Slow();
    EXPECT_FALSE(PttOn()) << "Caps Lock is off";
  }
}

TEST_F(KeyerTest, CqLoopRepeatsAfterTheIntervalAndRestartsOnF1) {
  SetCwMessage(1, "E");
  ShareWithKeyer();
  {
    cp::TimerGuard guard;
    keyingState.cqLoopOn = true;
    keyingState.cqLoopInterval = 90;  // CQCQ5
    keyingState.cqLoopCounter = 85;   // interval - 5
    keyingState.cqLoopSuspended = false;
  }
  // Slow ticks, each followed by the ten keyer calls of the chain.
  std::vector<int> starts, ends;
  bool sending = false;
  for (int s = 1; s <= 300; ++s) {
    Slow();
    if (!sending && !TransmitBufferEmpty()) starts.push_back(s), sending = true;
    for (int i = 0; i < 10; ++i) Call();
    if (sending && TransmitBufferEmpty()) ends.push_back(s), sending = false;
  }
  ASSERT_GE(starts.size(), 3u);
  EXPECT_EQ(starts[0], 6) << "85 + 6 > 90";
  // The end mark zeroes the counter; 91 slow ticks later it passes 90.
  EXPECT_EQ(starts[1], ends[0] + 91);
  EXPECT_EQ(starts[2], ends[1] + 91);

  StopSending();
  for (int s = 0; s < 200; ++s) Slow();
  EXPECT_TRUE(TransmitBufferEmpty()) << "suspended by StopSending";
  SendFunctionKey(1);
  EXPECT_EQ(TransmitText(), "E\xFF") << "F1 queues the message at once";
  EXPECT_FALSE(keyingState.cqLoopSuspended);
  // ... and the loop goes on: the next repeat follows the interval after
  // this message has ended.
  int ended = 0, restarted = 0;
  for (int s = 1; s <= 300 && restarted == 0; ++s) {
    bool wasEmpty = TransmitBufferEmpty();
    Slow();
    if (ended != 0 && wasEmpty && !TransmitBufferEmpty()) restarted = s;
    for (int i = 0; i < 10; ++i) Call();
    if (ended == 0 && TransmitBufferEmpty()) ended = s;
  }
  ASSERT_NE(ended, 0);
  EXPECT_EQ(restarted, ended + 91);
}

TEST_F(KeyerTest, StopSendingMidElementReleasesTheKeyAndTheTone) {
  QueueText("TEST");
  Slow();
  for (int i = 0; i < 10; ++i) Call();
  ASSERT_TRUE(KeyDown());
  ASSERT_EQ(cp::CurrentTone(), 500);
  StopSending();
  EXPECT_FALSE(KeyDown());
  EXPECT_EQ(cp::CurrentTone(), 0);
  EXPECT_TRUE(TransmitBufferEmpty());
  EXPECT_TRUE(keyingState.cqLoopSuspended);
}

TEST_F(KeyerTest, ReportMacroSendsTheSerialWithAndWithoutAbbreviation) {
  SetText(Qso(7).rstSent, "599");
  ASSERT_EQ(Text(Qso(7).number), "   7");
  struct Case {
    bool abbrev;
    const char* sent;
  };
  for (Case c : {Case{true, "5NNTT7"}, Case{false, "599007"}}) {
    cwBuffer.cutNumbers = c.abbrev;
    SendFunctionKey(2);
    EXPECT_EQ(Decode(KeyAll().line), c.sent);
  }
}

TEST_F(KeyerTest, FunctionKeysQueueNothingInSsb) {
  qsoTable.modeIndex = kSsb;
  SendFunctionKey(2);
  SendFunctionKey(kInsKey);
  EXPECT_TRUE(TransmitBufferEmpty());
}

TEST_F(KeyerTest, LateCallCharactersAreSplicedInUpToFourBursts) {
  SetCwMessage(10, PrepareF10Text("%1 %2%3 %4"));
  ASSERT_EQ(CwMessage(10), "%1#### %2%3 %4");
  SetText(Qso(7).rstSent, "599");
  cwBuffer.cutNumbers = true;
  editor.waitingForKey = true;
  editor.field = Field::Call;
  editor.number = 7;
  editor.typed = "DL";  // typed so far when INS is pressed
  SendFunctionKey(kInsKey);
  EXPECT_TRUE(entry.insertCapture);
  EXPECT_TRUE(entry.exchangeSent);
  // The rest of the call comes in four bursts while "DL" goes out; each
  // "#" reached takes what has come so far, four characters at most.
  std::vector<std::string> bursts = {"1", "AB", "CDEFG", "H"};
  Slow();
  Keyed k;
  size_t next = 0;
  while (!TransmitBufferEmpty() && k.calls < 20000) {
    std::string front = TransmitText().substr(0, 1);
    if (front == "#" && next < bursts.size()) {
      for (char ch : bursts[next]) AddPendingInsert(ch);
      ++next;
    }
    Call();
    ++k.calls;
    k.line.push_back(KeyDown() ? '1' : '0');
  }
  EXPECT_EQ(Decode(k.line), "DL1ABCDEFH 5NNTT7 JO60AA");
  EXPECT_EQ(PendingInsert(), "");
}

// INS in the call field checks the call typed so far first: a call already
// logged gets F9 instead of the exchange, once, after what is going out (the
// duplicate reply belongs to leaving the field, not to INS).
TEST_F(KeyerTest, InsInTheCallFieldSendsF9ForADupeAndF10Otherwise) {
  entry.editorsEnabled = true;
  editor.number = 7;
  struct Case {
    const char* call;
    const char* sending;
    const char* queued;
  };
  const Case cases[] = {
      {"QX3", "", "SRI QSO B4"},
      {"DL1", "", "%1 %2%3 %4"},
      {"QX3", "CQ TEST ", "CQ TEST SRI QSO B4"},
      {"DL1", "CQ TEST ", "CQ TEST %1 %2%3 %4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " after \"" + c.sending + "\"");
    StopSending();
    QueueText(c.sending);
    entry.exchangeSent = false;
    std::string call = c.call;
    hl::PushKey(key::Ins);
    EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::Redraw);
    EXPECT_EQ(TransmitText(), c.queued);
    EXPECT_TRUE(entry.exchangeSent);
    EXPECT_TRUE(entry.insertCapture);
  }
}

TEST_F(KeyerTest, EntryFieldKeysReachTheKeyer) {
  constexpr uint16_t kAltK = 37 << 8;
  qsoTable.modeIndex = kSsb;
  entry.editorsEnabled = true;
  editor.number = 7;
  std::string call, report = "599", serial, locator;
  hl::PushKey(Fn(1));
  EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::Redraw);
  EXPECT_EQ(qsoTable.modeIndex, kCw) << "F1 makes the new QSO a CW QSO";
  EXPECT_EQ(TransmitText(), "CQ TEST %5 %5\xFF");
  StopSending();
  hl::PushKey(Fn(2));
  EXPECT_EQ(EditReport(26, 1, 3, report), exitcode::FunctionKey);
  EXPECT_EQ(TransmitText(), "%2%3 ");
  hl::PushKeys({key::Esc, key::Enter});
  EXPECT_EQ(EditSerial(36, 1, 4, serial), exitcode::Enter);
  EXPECT_TRUE(TransmitBufferEmpty()) << "Esc stops the sending";
  hl::PushKeys({kAltK, 'E', kAltK});
  EXPECT_EQ(EditSerial(36, 1, 4, serial), exitcode::CwKeys);
  EXPECT_EQ(TransmitText(), "E");
  hl::PushKey(key::CtrlRight);
  EXPECT_EQ(EditLocator(41, 1, 6, locator), exitcode::CwKeys);
  EXPECT_EQ(keyerSettings.speedWpm, 24);
}

TEST_F(KeyerTest, PendingInsertKeepsFourCharacters) {
  for (char ch : std::string("ABCDEF")) AddPendingInsert(ch);
  EXPECT_EQ(PendingInsert(), "ABCD");
  DropLastPendingInsert();
  EXPECT_EQ(PendingInsert(), "ABC");
}

TEST_F(KeyerTest, ADupeCalledWhileSendingGetsTheF9Reply) {
  struct Case {
    const char* what;
    bool sending;
    uint8_t exitCode;
    const char* want;
  };
  const Case cases[] = {
      {"enter while sending", true, exitcode::Enter, "  SRI QSO B4"},
      {"space while sending", true, exitcode::Space, "  SRI QSO B4"},
      {"tab while sending", true, exitcode::Tab, "  SRI QSO B4"},
      {"INS queues F9 itself", true, exitcode::Redraw, "TEST "},
      {"a band change does not reply", true, exitcode::CheckCall, "TEST "},
      {"nothing being sent", false, exitcode::Enter, ""},
  };
  for (const Case& c : cases) {
    StopSending();
    if (c.sending) QueueText("TEST ");
    DuplicateCheck("QX2", WantsDuplicateReply(c.exitCode));
    EXPECT_EQ(TransmitText(), c.want) << c.what;
  }
}

TEST_F(KeyerTest, LoggingWithPlusSendsF3AndTheCorrectedCall) {
  SendF3AfterLogging("DL1ABC", false);
  EXPECT_EQ(TransmitText(), "TU %5");
  StopSending();
  SendF3AfterLogging("DL1ABC", true);
  EXPECT_EQ(TransmitText(), "DL1ABCTU %5");
  StopSending();
  // "+" in the locator field: the QSO is logged, then F3 goes out.
  QsoRecord& r = Qso(7);
  SetText(r.call, "DL1ABC");
  SetText(r.rstSent, "599");
  SetText(r.rstRcvd, "599");
  SetText(r.serialRcvd, "012");
  SetText(r.locator, "JO62QM");
  SetText(r.mode, "CW ");
  entry.logWithF3 = true;
  entry.callCorrected = true;
  ASSERT_EQ(CompleteQso(), CompleteResult::Logged);
  EXPECT_EQ(TransmitText(), "DL1ABCTU %5");
  EXPECT_FALSE(entry.logWithF3);
}

TEST_F(KeyerTest, KeyboardSenderKeys) {
  SetText(Qso(7).call, "OK2 AB");
  SendFunctionKey(3);  // computes the serial sent: 007
  StopSending();
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;  // up to the key that leaves
    const char* want;
  };
  constexpr uint16_t kAltK = 37 << 8, kAltX = 45 << 8;
  const Case cases[] = {
      {"letters in capitals, comma and full stop ignored", {'c', 'q', ',', '.', ' ', '/', '=', '?', '7', kAltK},
       "CQ /=?7"},
      {"messages without a blank", {Fn(4), Fn(3), kAltX}, "%5TU %5"},
      {"F2 and F5", {Fn(2), Fn(5), kAltK},
       "5NN 007 OK2AB"},
      {"INS replaces what is queued", {'E', key::Ins, kAltK}, "+OK2AB 5NN -007 "},
      {"Esc with text stops, Esc again leaves", {'E', 'E', key::Esc, key::Esc}, ""},
  };
  for (const Case& c : cases) {
    StopSending();
    hl::Start();
    for (uint16_t k : c.keys) hl::PushKey(k);
    KeyboardSending();
    EXPECT_EQ(TransmitText(), c.want) << c.what;
    EXPECT_EQ(hl::KeysLeft(), 0u) << c.what;
  }
  hl::Start();
  hl::PushKey(key::CtrlRight);
  hl::PushPause();  // a speed change drops the keys typed ahead
  hl::PushKey(kAltK);
  KeyboardSending();
  EXPECT_EQ(keyerSettings.speedWpm, 24);
}

TEST_F(KeyerTest, SpeedAndRatioKeysStopAtTheirLimits) {
  struct Case {
    int from;
    uint16_t key;
    int to;
  };
  const Case speeds[] = {
      {42, key::CtrlRight, 44}, {44, key::CtrlRight, 44}, {12, key::CtrlLeft, 10}, {10, key::CtrlLeft, 10},
      {24, key::CtrlPgUp, 34},  {34, key::CtrlPgUp, 44},  {36, key::CtrlPgUp, 44}, {30, key::CtrlPgDn, 20},
      {20, key::CtrlPgDn, 10},  {15, key::CtrlPgDn, 10},
  };
  for (const Case& c : speeds) {
    keyerSettings.speedWpm = c.from;
    EXPECT_TRUE(SpeedKey(c.key, false));
    EXPECT_EQ(keyerSettings.speedWpm, c.to) << c.from;
  }
  constexpr uint16_t kCtrlF2 = 0x5F00, kCtrlF3 = 0x6000, kCtrlF4 = 0x6100;
  const Case ratios[] = {
      {1175, key::CtrlF1, 1200}, {1200, key::CtrlF1, 1200}, {425, kCtrlF2, 400}, {400, kCtrlF2, 400}};
  for (const Case& c : ratios) {
    keyerSettings.dotDashRatio = c.from;
    SpeedKey(c.key, false);
    EXPECT_EQ(keyerSettings.dotDashRatio, c.to) << c.from;
  }
  keyerSettings.speedWpm = 22;
  keyerSettings.dotSpaceRatio = 1.0;
  for (int i = 0; i < 10; ++i) SpeedKey(kCtrlF4, false);
  EXPECT_DOUBLE_EQ(keyerSettings.dotSpaceRatio, 0.6);
  for (int i = 0; i < 12; ++i) SpeedKey(kCtrlF3, false);
  EXPECT_DOUBLE_EQ(keyerSettings.dotSpaceRatio, 1.5);
  EXPECT_EQ(keyingState.timing.elementGap, 10) << "1.5 x 140 / 22 = 9.5, rounded up";
}

TEST_F(KeyerTest, RatioKeysShowTheirWindowsAndTheSpeedKeysThePanel) {
  DrawMainScreen();
  OpenLogWindow();
  cp::GotoXY(5, 3);
  keyerSettings.speedWpm = 22;
  SpeedKey(key::CtrlRight, true);
  EXPECT_EQ(hl::TextAt(47, 49, 5), "24 ");
  keyerSettings.dotDashRatio = 625;
  SpeedKey(key::CtrlF1, true);
  EXPECT_EQ(hl::TextAt(35, 60, 22), " Dot / dash ratio    :    ");
  EXPECT_EQ(hl::TextAt(35, 52, 23), "          1 : 3.25");
  EXPECT_EQ(hl::AttrAt(35, 22), 0x6F);
  cp::GotoXY(5, 3);
  SpeedKey(0x6000, true);
  EXPECT_EQ(hl::TextAt(35, 56, 24), " Dot / space ratio   :");
  EXPECT_EQ(hl::TextAt(35, 52, 25), "          1 : 1.10");
  EXPECT_EQ(hl::AttrAt(35, 25), 0x7F);
  EXPECT_EQ(cp::WhereX(), 5) << "the caller's cursor comes back";
  EXPECT_EQ(cp::WhereY(), 3);
}

TEST_F(KeyerTest, PortCommandsRebindAndRefuseMissingPorts) {
  QueueText("E");
  Call();  // PTT on COM1
  ASSERT_TRUE(PttOn());
  cp::ClearRecordedLines();
  KeyingPortCommand("LPT1");
  auto lines = cp::RecordedLines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].port, "COM1");
  EXPECT_FALSE(lines[0].dtr || lines[0].rts) << "the old port's lines are released first";
  EXPECT_EQ(keyerSettings.keyingPortName, "LPT1");
  StopSending();
  cp::ClearRecordedLines();
  QueueText("E");
  Keyed k = KeyAll();
  lines = cp::RecordedLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().port, "LPT1");
  EXPECT_EQ(Runs(k.line), "1x9 0x30") << "bit 3 cleared = key down on a parallel port";

  EXPECT_EQ(hl::TextAt(20, 28, 7), "LPT1     ");
  for (const char* refused : {"COM3", "LPT2", "COMX"}) {
    KeyingPortCommand(refused);
    EXPECT_NE(hl::RowText(25).find(std::string("No ") + refused + " here!"), std::string::npos) << refused;
    EXPECT_EQ(keyerSettings.keyingPortName, "LPT1") << refused << ": the old port stays";
  }
  KeyingPortCommand("COM2");
  EXPECT_EQ(contest.cwPortAddress, kCom2);
  EXPECT_EQ(hl::TextAt(20, 26, 7), "COM2   ");
}

TEST_F(KeyerTest, APortThatCannotBeOpenedIsToldAndTheSidetoneGoesOn) {
  cp::PlatformSettings s;
  s.serial[0].kind = cp::DeviceKind::Record;
  s.serial[1].kind = cp::DeviceKind::Trace;
  s.serial[1].path = "no/such/dir/com2.trc";
  s.sound.kind = cp::SoundKind::Record;
  cp::ApplySettings(s);
  cp::TakeDeviceMessages();
  KeyingPortCommand("COM2");
  EXPECT_NE(hl::RowText(25).find("COM2: no/such/dir/com2.trc"), std::string::npos) << hl::RowText(25);
  cp::ClearRecordedTones();
  QueueText("E");
  KeyAll();
  EXPECT_EQ(cp::RecordedTones().size(), 2u) << "the sidetone still follows the key";
  for (int x = 0; x < cp::kColumns; ++x) cp::CellAt(x, 24).ch = ' ';
  KeyingPortCommand("COM2");
  EXPECT_EQ(hl::RowText(25).find("COM2: no/such"), std::string::npos) << "told once";
}

TEST_F(KeyerTest, SwappedLinesKeyOnRts) {
  Ports(1, 0, true);
  UseKeyingPort(kCom1);
  cp::ClearRecordedLines();
  QueueText("E");
  Call();
  KeyAll();
  bool keyedOnRts = false, pttOnDtr = false;
  for (const auto& e : cp::RecordedLines()) {
    keyedOnRts |= e.key && e.rts;
    pttOnDtr |= e.ptt && e.dtr;
  }
  EXPECT_TRUE(keyedOnRts);
  EXPECT_TRUE(pttOnDtr);
}

TEST_F(KeyerTest, WithoutAParallelPortTheFallbackIsNoPortAndOnlyTheSidetoneRuns) {
  Ports(0, 0, false);
  UseKeyingPort(uint16_t{0 + 2});  // LPT1's base 0, + 2
  EXPECT_EQ(keyerSettings.keyingPortName, "NONE");
  EXPECT_FALSE(HasKeyingPort());
  DrawMainScreen();
  EXPECT_EQ(hl::TextAt(6, 23, 7), "CW PORT   -   NONE") << "the panel says so";
  cp::ClearRecordedLines();
  cp::ClearRecordedTones();
  QueueText("E");
  Call();
  KeyAll();
  EXPECT_TRUE(cp::RecordedLines().empty());
  auto tones = cp::RecordedTones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].frequencyHz, 500);
  EXPECT_EQ(tones[1].frequencyHz, 0);
}

TEST_F(KeyerTest, RemovalStopsSendingAndReleasesTheLinesBeforeTheTicksEnd) {
  InstallTicks();
  QueueText("TTTT");
  cp::PumpTicks(11 + 5);
  ASSERT_TRUE(KeyDown());
  ASSERT_TRUE(PttOn());
  RemoveTicks();
  EXPECT_FALSE(KeyDown());
  EXPECT_FALSE(PttOn());
  size_t events = cp::RecordedLines().size();
  cp::PumpTicks(50);
  EXPECT_EQ(cp::RecordedLines().size(), events) << "no tick after removal";
}

// The real timer and line-writer threads key while the main loop does what
// it does between keys; ThreadSanitizer watches every shared access.
bool NoKeyWaiting(int, uint16_t*) { return false; }
void Nothing() {}
constexpr cp::Backend kThreadedBackend{"threaded", Nothing, NoKeyWaiting, Nothing};

TEST_F(KeyerTest, RealThreadsKeyWhileTheMainLoopWorks) {
  cp::BindBackend(&kThreadedBackend);
  ASSERT_FALSE(cp::TicksAreManual());
  keyerSettings.speedWpm = 44;
  SetKeyerSpeed(44);
  SetText(Qso(7).rstSent, "599");
  InstallTicks();
  SendFunctionKey(2);  // "%2%3 " expanded on the timer thread
  QueueText("EE");
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!TransmitBufferEmpty() && std::chrono::steady_clock::now() < give_up) {
    ShareWithKeyer();
    AddPendingInsert('X');
    ClearPendingInsert();
    cp::Present();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RemoveTicks();
  hl::Start();
  EXPECT_TRUE(TransmitBufferEmpty());
  int downs = 0;
  for (const auto& e : cp::RecordedLines()) downs += e.key && !e.release;
  EXPECT_EQ(downs, 5 + 2 + 2 + 1 + 1 + 5 + 1 + 1) << "5NNTT7 EE, element by element";
  EXPECT_FALSE(KeyDown());
  EXPECT_FALSE(PttOn());
}

// A port whose writes block (here a trace FIFO that nobody reads, as a USB
// adapter whose ioctl stalls): the ticks go on keying and the main loop
// goes on working; the lines catch up when the port does.
TEST_F(KeyerTest, AStalledPortHoldsUpTheLinesNeverTheTicksOrTheMainLoop) {
  ASSERT_EQ(mkfifo("com1.fifo", 0600), 0);
  int reader = open("com1.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  cp::PlatformSettings s;
  s.serial[0].kind = cp::DeviceKind::Trace;
  s.serial[0].path = "com1.fifo";
  cp::ApplySettings(s);
  cp::BindBackend(&kThreadedBackend);
  UseKeyingPort(kCom1);  // opens the trace: its "open" line is in the pipe
  int filler = open("com1.fifo", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  std::string junk(4096, '.');
  while (write(filler, junk.data(), junk.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN) << "the pipe is full: every trace write now blocks";
  SetKeyerSpeed(44);
  InstallTicks();
  QueueText("EEEE");
  uint64_t ticksBefore = cp::TimerTicks();
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!TransmitBufferEmpty() && std::chrono::steady_clock::now() < give_up) {
    ShareWithKeyer();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(TransmitBufferEmpty()) << "the ticks keyed on while the port was stuck";
  EXPECT_GT(cp::TimerTicks(), ticksBefore + 50);
  // The port comes back: everything written, in order, ending key-up.
  std::string out;
  std::thread drain([&] {
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      ssize_t n = read(reader, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  drain.join();
  RemoveTicks();
  Ports(2, 1, false);  // the trace is closed while its reader is still there
  close(filler);
  close(reader);
  hl::Start();
  size_t keyed = 0;
  for (size_t at = 0; (at = out.find("key=1", at)) != std::string::npos; ++at) ++keyed;
  EXPECT_GE(keyed, 4u) << "every E reached the line";
  size_t last = out.rfind("COM1 reg=");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(out.substr(last, 20), "COM1 reg=00 key=0 pt");
}

// A port that stalls for longer than the line writer can hold: the values
// that do not fit are collapsed into the newest one, and that one is the
// last to reach the line, also when the port comes back while the keyer
// is still changing the lines. Otherwise the key line could end where it
// stood when the port stalled: down, or with PTT on.
TEST_F(KeyerTest, AfterAnOverflowingStallTheLinesEndInTheNewestState) {
  ASSERT_EQ(mkfifo("com1.fifo", 0600), 0);
  int reader = open("com1.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int filler = -1;
  // However the test ends, the writer and the trace's close find a port
  // that takes their lines, or they would block the exit.
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } atEnd{[&] {
    std::atomic<bool> stop{false};
    std::thread drain([&] {
      char b[4096];
      while (!stop)
        if (read(reader, b, sizeof b) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    RemoveKeyer();
    Ports(2, 1, false);
    stop = true;
    drain.join();
    if (filler >= 0) close(filler);
    close(reader);
    hl::Start();
  }};
  cp::PlatformSettings s;
  s.serial[0].kind = cp::DeviceKind::Trace;
  s.serial[0].path = "com1.fifo";
  cp::ApplySettings(s);
  cp::BindBackend(&kThreadedBackend);
  UseKeyingPort(kCom1);
  filler = open("com1.fifo", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  for (size_t chunk : {size_t{4096}, size_t{1}}) {
    std::string junk(chunk, '.');
    while (write(filler, junk.data(), junk.size()) > 0) {
    }
  }
  ASSERT_EQ(errno, EAGAIN) << "the pipe is full: the first trace line blocks";
  SetKeyerSpeed(44);
  InstallKeyer();  // the line writer, with keyer calls made here
  // In CW, without a pause (PTT stays on), three buffers of E: two register
  // changes each, far more than the writer holds.
  int sent = 0;
  for (int round = 0; round < 3; ++round) {
    std::string es(kTransmitMax - TransmitText().size(), 'E');
    sent += static_cast<int>(es.size());
    QueueText(es);
    Slow();
    while (TransmitText().size() > 10) Call();
  }
  // The port takes a little: the writer gets some values out and blocks
  // again, with room in its ring now.
  char buf[4096];
  auto queued = [&] {
    int n = -1;
    ioctl(reader, FIONREAD, &n);
    return n;
  };
  int full = queued();
  ASSERT_EQ(read(reader, buf, sizeof buf), static_cast<ssize_t>(sizeof buf));
  // (the pipe takes whole pages: full again is within a line of before)
  auto filled = [&] { return queued() > full - 100; };
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!filled() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(filled()) << "the writer never wrote again";
  // The last ten characters, and PTT off.
  while (!TransmitBufferEmpty()) Call();
  Call();
  // The port comes back for good.
  std::string out;
  auto readAll = [&] {
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  };
  const std::string idle = "COM1 reg=00 key=0 ptt=0 dtr=0 rts=0\n";
  give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.find(idle) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    readAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  RemoveKeyer();  // the writer is through with everything it held
  readAll();
  size_t keyed = 0;
  for (size_t at = 0; (at = out.find("key=1", at)) != std::string::npos; ++at) ++keyed;
  EXPECT_LT(keyed, static_cast<size_t>(sent)) << "the ring overflowed: some changes never reached the port";
  EXPECT_GT(keyed, 400u) << "the ring's values did";
  size_t last = out.rfind("COM1 reg=");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(out.substr(last), idle) << "the line did not end in the keyer's last state";
}

// The tick thread's schedule on the test's own clock: one tick 64.5 ms late
// (a loaded machine) and a 5 s stop (the program stopped, then fg). Every
// element and gap that goes out keeps at least its length: at 22 WPM a dot
// is 9 keyer calls down, a gap inside a character 6 + 2 calls up; the slow
// ticks only lengthen them. Overdue ticks run back to back would make some
// of them last no time at all.
TEST_F(KeyerTest, ALateTickOrAStopShiftsTheRestOfTheMessageInsteadOfCuttingIt) {
  const int64_t P = cp::kTickPeriodNs;
  InstallTicks();
  cp::ResetPumpClock();
  QueueText("PARIS PARIS");
  int64_t now = 0;
  for (int step = 0; step < 20000 && !TransmitBufferEmpty(); ++step) {
    now += P;
    if (step == 200) now += 64500000;    // late by 64.5 ms
    if (step == 700) now += 5000000000;  // stopped for 5 s
    cp::PumpTicksUntil(now);
  }
  RemoveTicks();
  ASSERT_TRUE(TransmitBufferEmpty());
  std::vector<std::pair<bool, double>> edges;  // key state, ms
  for (const auto& e : cp::RecordedLines())
    if (!e.release && (edges.empty() || edges.back().first != e.key)) edges.emplace_back(e.key, e.ms);
  int downs = 0;
  const double periodMs = static_cast<double>(P) / 1e6;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    double length = edges[i + 1].second - edges[i].second;
    if (edges[i].first) {
      ++downs;
      EXPECT_GE(length, 9 * periodMs - 1e-6) << "element " << downs << " cut short";
    } else if (i > 0) {
      EXPECT_GE(length, 8 * periodMs - 1e-6) << "gap after element " << downs << " cut short";
    }
  }
  EXPECT_EQ(downs, 2 * (4 + 2 + 3 + 2 + 3)) << "PARIS PARIS, every element";
}

// The line writer put off while the ticks go on (a loaded machine), or
// everything stopped and continued (SIGCONT), on the test's own clock: the
// writer's turns come every tick except while it is put off. Every element
// and gap on the line keeps at least its length. At 22 WPM (dot 200/22 = 9,
// dash 600/22 = 27, element gap 140/22 = 6, character gap 27 keyer calls):
// a dot is down 9 calls, a dash 27; a gap inside a character is the 7 calls
// of the element gap and the down's own, 8; between characters 28 calls of
// the character gap, the finish and the down, 30; at the blank another 8.
// (The slow ticks only make them longer.) A writer that wrote what it
// found at once would put a whole element out in no time.
TEST_F(KeyerTest, ALateLineWriterNeverCutsAnElementOrAGap) {
  const int64_t P = cp::kTickPeriodNs;
  struct Case {
    const char* what;
    int atStep;
    int64_t delayNs;
    bool everything;  // the ticks stopped too
    bool twice = false;  // and again 300 ticks later
    bool inHand = false;  // the writer stopped with a change in hand
  };
  const Case cases[] = {
      {"no delay", 0, 0, false},
      {"writer 64.5 ms late inside the first dash", 12, 64500000, false},
      {"writer 45 ms late from step 40, a gap to past the next key-down", 40, 45000000, false},
      {"writer 45 ms late from step 60, a gap to past the next key-down", 60, 45000000, false},
      {"writer 45 ms late from step 80, a gap to past the next key-down", 80, 45000000, false},
      {"writer 300 ms late across elements", 150, 300000000, false},
      {"writer late twice", 100, 30000000, false, true},
      {"stopped 5 s", 260, 5000000000, true},
      {"stopped 5 s between a tick and its write", 262, 5000000000, true, false, true},
  };
  // PARIS PARIS: the downs in order, and the gap before each down
  const std::string word = ".--. .- .-. .. ...";
  std::vector<int> downs, gaps;  // in keyer calls
  for (int w = 0; w < 2; ++w) {
    bool first = true;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] == ' ') continue;
      bool newCharacter = i > 0 && word[i - 1] == ' ';
      if (!first || w > 0) gaps.push_back(w > 0 && i == 0 ? 38 : newCharacter ? 30 : 8);
      first = false;
      downs.push_back(word[i] == '.' ? 9 : 27);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cp::ClearRecordedLines();
    QueueLinesForTest(true);
    InstallTicks();
    cp::ResetPumpClock();
    QueueText("PARIS PARIS");
    // the clock goes from one tick or write to the next, as the threads'
    // sleeps do
    int64_t now = 0, writerBackAt = 0, writerWaits = 0;
    for (int step = 1; step < 40000 && !(TransmitBufferEmpty() && writerWaits == 0 && now > writerBackAt); ++step) {
      int64_t next = cp::NextPumpedTickNs();
      if (writerWaits != 0 && writerWaits < next) next = writerWaits;
      if (now < writerBackAt && writerBackAt < next) next = writerBackAt;
      now = std::max(now, next);
      bool delayed = c.delayNs > 0 && (step == c.atStep || (c.twice && step == c.atStep + 300));
      if (delayed && c.inHand) {
        cp::PumpTicksUntil(now);
        now += c.delayNs;
      } else if (delayed && c.everything) {
        now += c.delayNs;
      } else if (delayed) {
        writerBackAt = now + c.delayNs;
      }
      cp::PumpTicksUntil(now);
      if (now >= writerBackAt) writerWaits = PumpLineWriter(now);
    }
    for (int i = 0; i < 2000; ++i) PumpLineWriter(now += P);  // PTT off
    RemoveTicks();
    QueueLinesForTest(false);
    ASSERT_TRUE(TransmitBufferEmpty());
    std::vector<std::pair<bool, double>> edges;  // key state, ms
    for (const auto& e : cp::RecordedLines())
      if (!e.release && (edges.empty() || edges.back().first != e.key)) edges.emplace_back(e.key, e.ms);
    const double periodMs = static_cast<double>(P) / 1e6;
    size_t down = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      double length = edges[i + 1].second - edges[i].second;
      if (edges[i].first) {
        ASSERT_LT(down, downs.size());
        EXPECT_GE(length, downs[down] * periodMs - 1e-6) << "element " << down + 1 << " cut short";
        ++down;
      } else if (down > 0) {
        ASSERT_LE(down, gaps.size());
        EXPECT_GE(length, gaps[down - 1] * periodMs - 1e-6) << "gap before element " << down + 1 << " cut short";
      }
    }
    EXPECT_EQ(down, downs.size()) << "PARIS PARIS, every element";
    ResetKeying();
    UseKeyingPort(kCom1);
    ShareWithKeyer();
  }
}

}  // namespace
}  // namespace korvant::testing
