#include "korvant/engine/keyer/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "console/platform/ports.h"
#include "console/platform/shiftflags.h"
#include "console/platform/sound.h"
#include "console/platform/threads.h"
#include "console/platform/timer.h"
#include "korvant/engine/keyer/device.h"
#include "korvant/engine/keyer/morse.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr int kSsb = 1, kCw = 2;
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kBit3 = 0x08;
constexpr uint8_t kParallelIdle = 0x01 | 0x02 | 0x08;  // key and PTT lines free
constexpr size_t kMaxPendingInsert = 4;

// ---- the line writer: the ticks hand register values over without
// waiting; a thread of its own makes the system calls.
//
// A change goes out no earlier than the tick it came from was due, plus
// the delay the writer carries: once a change went out late (the writer
// put off by a loaded machine, or stopped, or only woken a little late),
// every later one waits as much longer, so that no element or gap between
// two changes comes out shorter than the ticks made it. The delay is the
// largest lateness so far, not a sum: a change that waits for its time is
// written on time (the last stretch of the wait spins), so waiting adds
// nothing to it. Beyond kLateTickBoundNs the tick grid is held back by it,
// so that the changes made from then on need no wait and the delay starts
// again from nothing.

// The last stretch of a wait for a change's time: spun, as a sleep would
// end late by about as much.
constexpr int64_t kSpinNs = 150000;

struct LineEvent {
  uint16_t port;
  uint8_t value;
  int64_t dueNs;         // the tick's due time; 0 when posted outside a tick
  int64_t gridOffsetNs;  // how far the tick grid had moved then
};

struct LineWriter {
  static constexpr size_t kSize = 1024;  // a power of two
  std::array<LineEvent, kSize> ring{};
  std::atomic<uint64_t> head{0};  // next to write (producers hold the timer lock)
  std::atomic<uint64_t> tail{0};  // next to take (the writer thread)
  // a full ring (a device that stalls) keeps only the newest value here,
  // written after the ring drains, so the line ends where the keyer left it;
  // it records the head it follows, because the writer may look at it
  // while values it follows still come into the ring
  std::atomic<uint64_t> overflow{0};  // see Overflow(); 0 = none
  std::atomic<uint32_t> signal{0};
  std::atomic<bool> running{false};
  std::atomic<bool> done{false};  // the thread has returned from its last write
  cp::ThreadHandle thread;
  // the grid offset the changes go out by: a change made at grid offset g
  // waits heldNs - g beyond its due time (writer side only)
  int64_t heldNs = 0;
  bool queuedByHand = false;  // tests: the ring without the thread
};
LineWriter writer;

constexpr uint64_t kOverflowPending = uint64_t{1} << 63;
// bits 0-7 the value, 8-23 the port, 24-55 the head (low bits) it follows
uint64_t Overflow(uint64_t head, uint16_t port, uint8_t value) {
  return kOverflowPending | (head & 0xFFFFFFFFu) << 24 | uint64_t{port} << 8 | value;
}
uint32_t OverflowFollows(uint64_t o) { return static_cast<uint32_t>(o >> 24); }

// The time a change may go out.
int64_t TargetNs(const LineEvent& e) {
  if (e.dueNs == 0) return 0;
  return e.dueNs + std::max<int64_t>(0, writer.heldNs - e.gridOffsetNs);
}

// Writes the changes in order that may go out by nowNs (all of them when
// `paced` is off: the writer is stopping). Returns the time the first one
// left waits for, 0 when none is left.
int64_t WriteDueLines(int64_t (*now)(), bool paced) {
  uint64_t tail = writer.tail.load();
  for (;;) {
    while (tail != writer.head.load(std::memory_order_acquire)) {
      const LineEvent e = writer.ring[tail % LineWriter::kSize];
      int64_t target = TargetNs(e);
      int64_t t = now();
      if (paced && t < target) return target;
      // a trace shows the tick it belongs to, and that tick on the grid as
      // it was before late ticks or this writer moved it
      cp::PortWrite(e.port, e.value, e.dueNs, e.dueNs > 0 ? e.dueNs - e.gridOffsetNs : 0);
      // Late (the write itself counts: a device or a thread held up in it
      // changes the line later): the rest waits as much longer; well
      // behind, the grid moves.
      t = now();
      if (target != 0 && t > target) {
        writer.heldNs = e.gridOffsetNs + (t - e.dueNs);
        if (t - e.dueNs > cp::kLateTickBoundNs) cp::HoldGridBehind(writer.heldNs);
      }
      writer.tail.store(++tail, std::memory_order_release);
    }
    uint64_t o = writer.overflow.load(std::memory_order_acquire);
    if (o == 0) return 0;
    // The ring may have taken values after the loop above last looked
    // and before the overflow came: they are older, so they go first.
    // (While an overflow waits, no value enters the ring.)
    if (OverflowFollows(o) != static_cast<uint32_t>(tail)) continue;
    o = writer.overflow.exchange(0);
    cp::PortWrite(static_cast<uint16_t>((o >> 8) & 0xFFFF), static_cast<uint8_t>(o & 0xFF));
  }
}

int64_t ThreadNowNs() { return cp::MonotonicNowNs(); }

void WriterThread() {
  // As prompt as the ticks themselves (one step below them), when the
  // system allows it.
  cp::EnterTimingThread("keyer-lines", 9);
  for (;;) {
    uint32_t seen = writer.signal.load();
    bool running = writer.running.load();
    int64_t waitUntil = WriteDueLines(ThreadNowNs, running);
    if (!running && waitUntil == 0 && writer.tail.load() == writer.head.load()) {
      writer.done.store(true);
      return;
    }
    // A change not yet due: until then, or until the writer is stopped.
    if (waitUntil != 0) {
      if (waitUntil - ThreadNowNs() > kSpinNs) cp::WaitForChangeUntil(writer.signal, seen, waitUntil - kSpinNs);
      while (ThreadNowNs() < waitUntil && writer.signal.load() == seen) {
      }
    }
    else if (writer.tail.load() == writer.head.load(std::memory_order_acquire))
      cp::WaitForChange(writer.signal, seen);
  }
}

void PostRegister(uint16_t port, uint8_t value) {
  if (port == 0) return;
  if (!writer.running.load() && !writer.queuedByHand) {
    cp::PortWrite(port, value);
    return;
  }
  uint64_t head = writer.head.load();
  bool full = head - writer.tail.load(std::memory_order_acquire) >= LineWriter::kSize;
  // Once values overflow, the newer ones follow them there, so that the
  // ring never passes a value written later.
  if (full || writer.overflow.load() != 0) {
    writer.overflow.store(Overflow(head, port, value), std::memory_order_release);
  } else {
    writer.ring[head % LineWriter::kSize] = LineEvent{port, value, cp::TickDueNs(), cp::TickGridOffsetNs()};
    writer.head.store(head + 1, std::memory_order_release);
  }
  cp::NotifyChange(writer.signal);
}

void StopWriter();

void StartWriter() {
  if (writer.running.load() || cp::TicksAreManual()) return;
  writer.running.store(true);
  writer.done.store(false);
  writer.heldNs = 0;
  writer.thread = cp::StartThread(WriterThread);
  // Any way out through exit() (Fatal included) must not meet a running
  // writer in the static destructors.
  cp::RunAtExitOnce(StopWriter);
}

// Waits a bounded time for the writer to drain; a device that stalls for
// longer is left to the exit guards, which release every line themselves.
void StopWriter() {
  if (!writer.running.load()) return;
  writer.running.store(false);
  cp::NotifyChange(writer.signal);
  for (int i = 0; i < 500 && !writer.done.load(); ++i) cp::PauseThreadMs(1);
  if (writer.done.load())
    cp::JoinThread(writer.thread);
  else
    cp::DetachThread(writer.thread);
}

// ---- register bits: read-modify-write of the one register

void Drive(uint8_t set, uint8_t clear) REQUIRES(cp::timerMutex) {
  uint8_t v = static_cast<uint8_t>((keyingState.reg | set) & ~clear);
  if (v == keyingState.reg) return;
  keyingState.reg = v;
  PostRegister(keyingState.port, v);
}

void ToneOn() REQUIRES(cp::timerMutex) {
  if (keyingState.sidetoneHz > 0 && !keyingState.toneOn) {
    cp::Tone(keyingState.sidetoneHz);
    keyingState.toneOn = true;
  }
}
void ToneOff() REQUIRES(cp::timerMutex) {
  if (keyingState.toneOn) {
    cp::NoTone();
    keyingState.toneOn = false;
  }
}

void SerialDown() REQUIRES(cp::timerMutex) { Drive(kDtr, 0); }
void SerialUp() REQUIRES(cp::timerMutex) { Drive(0, kDtr); }
void ParallelDown() REQUIRES(cp::timerMutex) { Drive(0, kBit3); }
void ParallelUp() REQUIRES(cp::timerMutex) { Drive(kBit3, 0); }

// One call of a dot or a dash: the key goes down on the first call and up
// on the last, length + 1 calls in all.
void KeyElement(uint16_t length, void (*down)(), void (*up)()) REQUIRES(cp::timerMutex) {
  down();
  ToneOn();
  if (keyingState.ticks < length) {
    ++keyingState.ticks;
  } else {
    keyingState.ticks = 0;
    ++keyingState.step;
    up();
    ToneOff();
  }
}

void WaitFor(uint16_t length) REQUIRES(cp::timerMutex) {
  if (keyingState.ticks < length) {
    ++keyingState.ticks;
  } else {
    keyingState.ticks = 0;
    ++keyingState.step;
  }
}

void WaitElementGap() REQUIRES(cp::timerMutex) { WaitFor(keyingState.timing.elementGap); }
void WaitCharacterGap() REQUIRES(cp::timerMutex) { WaitFor(keyingState.timing.characterGap); }

void FinishCharacter() REQUIRES(cp::timerMutex) {
  FixedText<kTransmitMax>& t = keyingState.transmit;
  if (t.length > 0) {
    for (size_t i = 1; i < t.length; ++i) t.chars[i - 1] = t.chars[i];
    --t.length;
  }
  keyingState.step = 0;
  keyingState.ticks = 0;
}

void StopCommon() REQUIRES(cp::timerMutex) {
  ToneOff();
  keyingState.ticks = 0;
  keyingState.step = 0;
  keyingState.transmit.length = 0;
  keyingState.cqLoopCounter = 0;
  keyingState.cqLoopSuspended = true;
}

void SerialKeyDot() REQUIRES(cp::timerMutex) { KeyElement(keyingState.timing.dot, SerialDown, SerialUp); }
void SerialKeyDash() REQUIRES(cp::timerMutex) { KeyElement(keyingState.timing.dash, SerialDown, SerialUp); }
void SerialStop() REQUIRES(cp::timerMutex) {
  Drive(0, kDtr);
  StopCommon();
}
void SerialPttOn() REQUIRES(cp::timerMutex) {
  Drive(kRts, 0);
  keyingState.ptt = true;
}
void SerialPttOff() REQUIRES(cp::timerMutex) {
  Drive(0, kRts);
  keyingState.ptt = false;
}

void ParallelKeyDot() REQUIRES(cp::timerMutex) { KeyElement(keyingState.timing.dot, ParallelDown, ParallelUp); }
void ParallelKeyDash() REQUIRES(cp::timerMutex) { KeyElement(keyingState.timing.dash, ParallelDown, ParallelUp); }
void ParallelStop() REQUIRES(cp::timerMutex) {
  Drive(kBit3 | 0x01, 0);
  StopCommon();
}
void ParallelPttOn() REQUIRES(cp::timerMutex) {
  Drive(0, 0x02);
  keyingState.ptt = true;
}
void ParallelPttOff() REQUIRES(cp::timerMutex) {
  Drive(0x02, 0);
  keyingState.ptt = false;
}

constexpr ElementSet kSerialSet{SerialKeyDot,    SerialKeyDash, WaitElementGap, WaitCharacterGap,
                                FinishCharacter, SerialStop,    SerialPttOn,    SerialPttOff};
constexpr ElementSet kParallelSet{ParallelKeyDot,  ParallelKeyDash, WaitElementGap, WaitCharacterGap,
                                  FinishCharacter, ParallelStop,    ParallelPttOn,  ParallelPttOff};

// ---- the buffer's front: macros and insertions

// The "%" and the character after it give way to `text`; the buffer stays
// within 255 characters.
void ReplaceFront(size_t count, std::string_view text) REQUIRES(cp::timerMutex) {
  FixedText<kTransmitMax>& t = keyingState.transmit;
  count = std::min<size_t>(count, t.length);
  std::array<char, kTransmitMax> rest{};
  size_t restLength = t.length - count;
  for (size_t i = 0; i < restLength; ++i) rest[i] = t.chars[count + i];
  size_t n = 0;
  for (size_t i = 0; i < text.size() && n < kTransmitMax; ++i) t.chars[n++] = text[i];
  for (size_t i = 0; i < restLength && n < kTransmitMax; ++i) t.chars[n++] = rest[i];
  t.length = static_cast<uint8_t>(n);
}

// ABBREV: 9 -> N, 0 -> T, written into a small fixed buffer.
template <size_t N>
std::string_view Cut(const FixedText<N>& source, std::array<char, N>& out) {
  for (size_t i = 0; i < source.length; ++i) {
    char c = source.chars[i];
    out[i] = c == '9' ? 'N' : c == '0' ? 'T' : c;
  }
  return {out.data(), source.length};
}

void ExpandMacro() REQUIRES(cp::timerMutex) {
  const FixedText<kTransmitMax>& t = keyingState.transmit;
  char marker = t.length > 1 ? t.chars[1] : '\0';
  std::array<char, 6> rst{};
  std::array<char, 4> serial{};
  std::string_view text;
  switch (marker) {
    case '1': text = keyingState.call.view(); break;
    case '2': text = keyingState.cutNumbers ? Cut(keyingState.rstSent, rst) : keyingState.rstSent.view(); break;
    case '3': text = keyingState.cutNumbers ? Cut(keyingState.sentSerial, serial) : keyingState.sentSerial.view(); break;
    case '4': text = keyingState.ownLocator.view(); break;
    case '5': text = keyingState.ownCall.view(); break;
    default: break;
  }
  ReplaceFront(2, text);
}

void SpliceInsert() REQUIRES(cp::timerMutex) {
  FixedText<4> pending = keyingState.pendingInsert;
  keyingState.pendingInsert.length = 0;
  ReplaceFront(1, pending.view());
}

void ApplySpeed(int speed) REQUIRES(cp::timerMutex) {
  keyingState.timing = TimingFor(std::min(speed, 60), keyingState.dotDashRatio, keyingState.dotSpaceRatio);
}

// One call of the Morse table for the first character.
void MorseCall() REQUIRES(cp::timerMutex) {
  auto ch = static_cast<uint8_t>(keyingState.transmit.chars[0]);
  const ElementSet& s = keyingState.set;
  switch (ch) {
    case ' ':
      if (keyingState.step == 0)
        s.waitElementGap();
      else
        s.finishCharacter();
      return;
    case '+':
      ApplySpeed(keyingState.baseSpeed + keyingState.qrqOffset);
      s.finishCharacter();
      return;
    case '-':
      ApplySpeed(keyingState.baseSpeed);
      s.finishCharacter();
      return;
    case '%': ExpandMacro(); return;
    case '#': SpliceInsert(); return;
    case 0xFF:
      keyingState.cqLoopCounter = 0;
      s.finishCharacter();
      return;
    default: break;
  }
  std::string_view pattern = MorsePattern(ch);
  if (pattern.empty()) {
    s.finishCharacter();
    return;
  }
  switch (StepOf(pattern, keyingState.step)) {
    case MorseStep::Dot: s.keyDot(); break;
    case MorseStep::Dash: s.keyDash(); break;
    case MorseStep::ElementGap: s.waitElementGap(); break;
    case MorseStep::CharacterGap: s.waitCharacterGap(); break;
    case MorseStep::Finish: s.finishCharacter(); break;
  }
}

void Append(std::string_view text) REQUIRES(cp::timerMutex) {
  FixedText<kTransmitMax>& t = keyingState.transmit;
  for (char c : text) {
    if (t.length >= kTransmitMax) break;
    t.chars[t.length++] = c;
  }
  if (t.length > 0) cp::SetFastTicksIdle(false);
}

// ---- an external keying device: the text leaves as it reaches the front

// A device that never reports a finished text (cwdaemon given only
// characters it cannot key) counts as done this long after the expected end.
constexpr int32_t kDoneSlackCalls = 546;  // 3 s

// The PTT lines of the lines device; an external device keys its own.
void LinePttOn() REQUIRES(cp::timerMutex) {
  if (!keyingState.external) keyingState.set.pttOn();
}
void LinePttOff() REQUIRES(cp::timerMutex) {
  if (!keyingState.external) keyingState.set.pttOff();
}

void DevicePtt(bool on) REQUIRES(cp::timerMutex) {
  if (!keyingState.devicePtt || keyingState.devicePttOn == on) return;
  keyingState.devicePttOn = on;
  PostKeyerCommand(KeyerCommandKind::Ptt, on ? 1 : 0);
}

void DeviceIdle() REQUIRES(cp::timerMutex) {
  keyingState.deviceBusy = false;
  keyingState.deviceCalls = 0;
  keyingState.devicePttOn = false;
  keyingState.deviceQrq = false;
}

void DeviceStop() REQUIRES(cp::timerMutex) {
  if (!keyingState.external && !keyingState.devicePtt) return;
  PostKeyerStop();
  DeviceIdle();
}

bool DeviceFinished() REQUIRES(cp::timerMutex) {
  if (!keyingState.deviceBusy) return true;
  if (keyingState.deviceLacks & kLacksDone) return keyingState.deviceCalls <= 0;
  return KeyerDoneSeq() >= keyingState.deviceSeq || keyingState.deviceCalls <= -kDoneSlackCalls;
}

void DeviceSpeed(int speed) REQUIRES(cp::timerMutex) {
  speed = std::min(speed, 60);
  ApplySpeed(speed);
  if (keyingState.deviceSpeed == speed) return;
  keyingState.deviceSpeed = speed;
  PostKeyerCommand(KeyerCommandKind::Speed, speed);
}

// Hands the front of the buffer over up to where it must wait: a "#" with
// nothing typed yet, a speed change the device takes only between texts,
// the end of a CQ message (the loop's interval counts from the device's
// "done"). Macros are expanded as they come, so that one text leaves.
void HandOver() REQUIRES(cp::timerMutex) {
  KeyingState& k = keyingState;
  std::array<char, kTransmitMax> run{};
  size_t length = 0;
  auto flush = [&]() REQUIRES(cp::timerMutex) {
    if (length == 0) return;
    if (!k.deviceBusy) k.deviceCalls = 0;
    DeviceSpeed(k.deviceQrq ? k.baseSpeed + k.qrqOffset : k.baseSpeed);
    std::string_view text(run.data(), length);
    PostKeyerCommand(k.deviceBusy ? KeyerCommandKind::Append : KeyerCommandKind::Text, 0, text, ++k.deviceSeq);
    k.deviceCalls += ExpectedCalls(text, k.timing);
    k.deviceBusy = true;
    length = 0;
  };
  // Each turn takes at least one character off the buffer, or expands one
  // macro or splice (which the buffer's length bounds).
  for (int turn = 0; turn < 4 * static_cast<int>(kTransmitMax) && k.transmit.length > 0; ++turn) {
    auto ch = static_cast<uint8_t>(k.transmit.chars[0]);
    switch (ch) {
      case '%': ExpandMacro(); continue;
      case '#':
        if (k.pendingInsert.length > 0) {
          SpliceInsert();
          continue;
        }
        flush();
        if (k.deviceBusy) return;
        FinishCharacter();
        continue;
      case '+':
      case '-':
        flush();
        if ((k.deviceLacks & kLacksInTextSpeed) && k.deviceBusy) return;
        k.deviceQrq = ch == '+';
        DeviceSpeed(k.deviceQrq ? k.baseSpeed + k.qrqOffset : k.baseSpeed);
        FinishCharacter();
        continue;
      case 0xFF:
        flush();
        if (k.deviceBusy) return;
        k.cqLoopCounter = 0;
        FinishCharacter();
        continue;
      default: break;
    }
    run[length++] = static_cast<char>(ch);
    FinishCharacter();
  }
  flush();
}

void DeviceTick() REQUIRES(cp::timerMutex) {
  KeyingState& k = keyingState;
  if (uint32_t g = KeyerDeviceGeneration(); g != k.deviceGeneration) {
    // Lost or back: either way the device's own settings are unknown.
    k.deviceGeneration = g;
    k.deviceSpeed = 0;
    k.deviceWeight = -1;
    if (KeyerDeviceAway()) {
      StopCommon();
      DeviceIdle();
    }
  }
  if (uint32_t b = KeyerBreakIns(); b != k.deviceBreakIns) {
    // The paddle took over and the keyer dropped its text: so does the
    // logger, as Esc would.
    k.deviceBreakIns = b;
    StopCommon();
    DeviceIdle();
  }
  if (k.deviceBusy) {
    if (k.deviceCalls > -kDoneSlackCalls) --k.deviceCalls;
    if (DeviceFinished()) k.deviceBusy = false;
  }
  // Text for a device that is away goes nowhere: its loss was told.
  if (k.transmit.length > 0 && KeyerDeviceAway()) StopCommon();
  if (k.transmit.length > 0 && k.releaseCounter != 0) HandOver();
  if (k.transmit.length == 0 && !k.deviceBusy) {
    k.deviceQrq = false;  // the next message starts at the base speed
    cp::SetFastTicksIdle(true);
  }
}

struct EngineState {
  bool installed = false;
};
EngineState engine;

KeyingState Unbound() {
  KeyingState k;
  k.set = kSerialSet;  // no port (register 0): the timing runs, nothing is written
  return k;
}

}  // namespace

KeyingState keyingState = Unbound();

void ResetKeying() {
  StopKeyingDevice();
  cp::TimerGuard guard;
  keyingState = KeyingState{};
  keyingState.set = kSerialSet;
}

void UseKeyingDevice(const KeyingDevice* device, const std::string& where, bool text, bool ptt) {
  {
    cp::TimerGuard guard;
    if (keyingState.external) StopCommon();
    DeviceIdle();
    keyingState.external = false;
    keyingState.devicePtt = false;
  }
  StopKeyingDevice();
  if (!device) return;
  StartKeyingDevice(device, where);
  {
    cp::TimerGuard guard;
    keyingState.external = text;
    keyingState.devicePtt = ptt && device->setPtt;
    keyingState.deviceLacks = device->lacks;
    keyingState.deviceLacksTold = 0;
    keyingState.deviceSpeed = 0;
    keyingState.deviceWeight = -1;
    keyingState.deviceGeneration = KeyerDeviceGeneration();
    keyingState.deviceBreakIns = KeyerBreakIns();
  }
  if (ptt && !device->setPtt) PostKeyerMessage(std::string(device->name) + ": NO PTT OF ITS OWN");
  UpdateDeviceSettings();
}

int DeviceWeightFor(double dotSpaceRatio) {
  // A longer element gap is a lighter weight.
  long w = std::lround(50.0 / std::max(dotSpaceRatio, 0.1));
  return static_cast<int>(std::clamp(w, 10L, 90L));
}

void UpdateDeviceSettings() {
  std::vector<std::string> notices;
  {
    cp::TimerGuard guard;
    KeyingState& k = keyingState;
    if (!k.external) return;
    auto tell = [&](uint8_t lack, const char* what) REQUIRES(cp::timerMutex) {
      if (!(k.deviceLacks & lack) || (k.deviceLacksTold & lack)) return;
      k.deviceLacksTold |= lack;
      notices.push_back(what);
    };
    if (k.dotDashRatio != 600) tell(kLacksRatio, "NO DOT/DASH RATIO");
    int weight = DeviceWeightFor(k.dotSpaceRatio);
    if (weight != 50) tell(kLacksWeight, "NO WEIGHT");
    if (!(k.deviceLacks & kLacksWeight) && weight != k.deviceWeight) {
      k.deviceWeight = weight;
      PostKeyerCommand(KeyerCommandKind::Weight, weight);
    }
    // A speed key while idle: the next message goes at the new speed (a
    // message under way takes it at its next part).
    if (!k.deviceBusy && k.deviceSpeed != 0 && k.deviceSpeed != k.baseSpeed) {
      k.deviceSpeed = k.baseSpeed;
      PostKeyerCommand(KeyerCommandKind::Speed, k.baseSpeed);
    }
  }
  const KeyingDevice* d = ActiveKeyingDevice();
  for (const std::string& n : notices) PostKeyerMessage(std::string(d ? d->name : "KEYER") + ": " + n);
}

KeyerTiming TimingFor(int speedWpm, int dotDashRatio, double dotSpaceRatio) {
  int s = std::max(speedWpm, 1);
  KeyerTiming t;
  t.dot = static_cast<uint16_t>(200 / s);
  t.dash = static_cast<uint16_t>(static_cast<unsigned>(std::max(dotDashRatio, 0)) / static_cast<unsigned>(s));
  t.elementGap = static_cast<uint16_t>(std::lround(dotSpaceRatio * 140.0 / s));
  t.characterGap = t.dash;
  return t;
}

int32_t ExpectedCalls(std::string_view text, const KeyerTiming& t) {
  int32_t calls = 0;
  for (char c : text) {
    if (c == ' ') {
      calls += t.elementGap + 2;
      continue;
    }
    std::string_view p = MorsePattern(static_cast<uint8_t>(c));
    if (p.empty()) {
      ++calls;
      continue;
    }
    for (char e : p) calls += (e == '.' ? t.dot : t.dash) + 1;
    calls += static_cast<int32_t>(p.size() - 1) * (t.elementGap + 1) + t.characterGap + 2;
  }
  return calls;
}

// ---- main loop

void QueueText(std::string_view text) {
  cp::TimerGuard guard;
  Append(text);
}

void ReplaceTransmitText(std::string_view text) {
  cp::TimerGuard guard;
  // An element cut short must not run into the first one of the new text.
  if (keyingState.parallel)
    ParallelUp();
  else
    SerialUp();
  ToneOff();
  keyingState.transmit.length = 0;
  keyingState.step = 0;
  keyingState.ticks = 0;
  // What a device was handed cannot be taken back but by stopping it.
  if (keyingState.external && keyingState.deviceBusy) DeviceStop();
  Append(text);
}

bool TransmitBufferEmpty() {
  cp::TimerGuard guard;
  return keyingState.transmit.length == 0 && !keyingState.deviceBusy;
}

std::string TransmitText() {
  cp::TimerGuard guard;
  return std::string(keyingState.transmit.view());
}

void StopSending() {
  cp::TimerGuard guard;
  keyingState.set.stopSending();
  if (keyingState.external) {
    StopCommon();
    DeviceStop();
  }
}

void ResetReleaseIfIdle() {
  cp::TimerGuard guard;
  if (keyingState.transmit.length == 0) keyingState.releaseCounter = 0;
}

void RestartSuspendedCqLoop() {
  cp::TimerGuard guard;
  if (!keyingState.cqLoopSuspended) return;
  keyingState.cqLoopSuspended = false;
  keyingState.cqLoopCounter = keyingState.cqLoopInterval - 5;
  cp::WakeTicks();
}

void SetKeyingMode(int modeIndex) {
  cp::TimerGuard guard;
  if (keyingState.modeIndex == modeIndex) return;
  keyingState.modeIndex = modeIndex;
  if (keyingState.transmit.length > 0 || keyingState.voicePtt || (modeIndex != kCw && keyingState.capsLockPtt))
    LinePttOn();
  else
    LinePttOff();
  DevicePtt(modeIndex != kCw && (keyingState.capsLockPtt || keyingState.voicePtt));
  cp::WakeTicks();  // in SSB the slow tick follows Caps Lock: no more sleeping through it
}

void TogglePttByHand() {
  cp::TimerGuard guard;
  keyingState.capsLockFrozen = true;
  keyingState.capsLockPtt = !keyingState.capsLockPtt;
  cp::WakeTicks();  // the slow tick puts PTT where it now belongs
}

void SetVoicePtt(bool on) {
  cp::TimerGuard guard;
  bool was = keyingState.voicePtt;
  keyingState.voicePtt = on;
  if (on) {
    LinePttOn();
    DevicePtt(true);
    return;
  }
  if (was) keyingState.cqLoopCounter = 0;
  bool wanted = keyingState.transmit.length > 0 || (keyingState.modeIndex != kCw && keyingState.capsLockPtt);
  if (!wanted) LinePttOff();
  DevicePtt(keyingState.modeIndex != kCw && keyingState.capsLockPtt);
}

void ThawCapsLock() {
  cp::TimerGuard guard;
  keyingState.capsLockFrozen = false;
  cp::WakeTicks();
}

std::string PendingInsert() {
  cp::TimerGuard guard;
  return std::string(keyingState.pendingInsert.view());
}

void AddPendingInsert(char ch) {
  cp::TimerGuard guard;
  FixedText<4>& p = keyingState.pendingInsert;
  if (p.length < kMaxPendingInsert) p.chars[p.length++] = ch;
}

void DropLastPendingInsert() {
  cp::TimerGuard guard;
  if (keyingState.pendingInsert.length > 0) --keyingState.pendingInsert.length;
}

void ClearPendingInsert() {
  cp::TimerGuard guard;
  keyingState.pendingInsert.length = 0;
}

void BindKeyingRegister(uint16_t address, bool parallel) {
  // Read outside the lock: the first access opens the device.
  uint8_t initial = address != 0 ? cp::PortRead(address) : 0;
  cp::TimerGuard guard;
  if (keyingState.port != 0) {
    if (keyingState.parallel)
      Drive(kParallelIdle, 0);
    else
      Drive(0, kDtr | kRts | kBit3);
  }
  ToneOff();
  keyingState.port = address;
  keyingState.parallel = parallel;
  keyingState.reg = initial;
  keyingState.ptt = false;
  if (parallel) Drive(kBit3 | 0x01, 0);
  keyingState.set = parallel ? kParallelSet : kSerialSet;
}

bool HasKeyingPort() {
  cp::TimerGuard guard;
  return keyingState.port != 0;
}

void InstallKeyer() {
  if (engine.installed) return;
  StartWriter();
  engine.installed = true;
}

void RemoveKeyer() {
  if (engine.installed) {
    cp::TimerGuard guard;
    keyingState.set.stopSending();
    if (keyingState.external) StopCommon();
    DeviceStop();
    if (keyingState.port != 0) {
      if (keyingState.parallel)
        Drive(kParallelIdle, 0);
      else
        Drive(0, kDtr | kRts | kBit3);
    }
    keyingState.ptt = false;
  }
  StopWriter();
  engine.installed = false;
}

// ---- ticks

void KeyerTick() {
  if (keyingState.external) {
    DeviceTick();
    return;
  }
  if (keyingState.transmit.length == 0) {
    if (keyingState.modeIndex == kCw && !keyingState.voicePtt) keyingState.set.pttOff();
    // Nothing to do until text is queued: the slow ticks suffice.
    cp::SetFastTicksIdle(true);
    return;
  }
  // Also in SSB (the mode changed while sending, the keyboard sender, the
  // CQ loop): a key down without PTT switches the relays under power.
  keyingState.set.pttOn();
  if (keyingState.releaseCounter == 0) return;
  MorseCall();
}

void KeyerSlowTick() {
  if (keyingState.modeIndex == kSsb) {
    if (!keyingState.capsLockFrozen) keyingState.capsLockPtt = (cp::ShiftFlags() & cp::kShiftCapsLock) != 0;
    if (keyingState.capsLockPtt || keyingState.transmit.length > 0 || keyingState.voicePtt)
      LinePttOn();
    else
      LinePttOff();
    DevicePtt(keyingState.capsLockPtt || keyingState.voicePtt);
  } else {
    if (keyingState.transmit.length == 0 && !keyingState.voicePtt) {
      // The fast ticks rest while nothing is queued: PTT left on by whatever
      // path must not wait for the next message to drop.
      LinePttOff();
    }
    DevicePtt(false);
  }
  bool sending = keyingState.transmit.length > 0 || keyingState.deviceBusy;
  keyingState.releaseCounter = sending ? keyingState.releaseCounter + 1 : 0;
  if (keyingState.cqLoopOn && !keyingState.cqLoopSuspended) ++keyingState.cqLoopCounter;
  if (keyingState.cqLoopOn && keyingState.cqLoopCounter > keyingState.cqLoopInterval && !sending &&
      !keyingState.cqLoopSuspended && !keyingState.voicePtt) {
    // In SSB the voice keyer plays F1's file, or queues the text itself
    // when there is none.
    if (keyingState.modeIndex == kSsb && keyingState.voiceKeyer) {
      keyingState.voiceCqDue = true;
      keyingState.cqLoopCounter = 0;
      return;
    }
    keyingState.ticks = 0;
    keyingState.step = 0;
    Append(keyingState.cqText.view());
    Append(std::string_view(&kCqEndMark, 1));
    keyingState.cqLoopSuspended = false;
  }
}

uint32_t KeyerSlowTicksIdle() {
  if (keyingState.transmit.length > 0) return 1;
  // Caps Lock has to be looked at; where it cannot be read, only the main
  // loop changes the PTT state, and it wakes the ticks.
  if (keyingState.modeIndex == kSsb && !keyingState.capsLockFrozen &&
      std::string_view(cp::ShiftFlagsSource()) != "none")
    return 1;
  if (keyingState.cqLoopOn && !keyingState.cqLoopSuspended)
    return static_cast<uint32_t>(std::max<int32_t>(1, keyingState.cqLoopInterval - keyingState.cqLoopCounter + 1));
  return UINT32_MAX;
}

void QueueLinesForTest(bool on) {
  writer.queuedByHand = on;
  writer.heldNs = 0;
  writer.tail.store(writer.head.load());
  writer.overflow.store(0);
}

int64_t PumpLineWriter(int64_t nowNs) {
  static int64_t pumpNow = 0;
  pumpNow = nowNs;
  cp::SetPumpedNowNs(nowNs);
  int64_t waitUntil = WriteDueLines([] { return pumpNow; }, true);
  cp::SetPumpedNowNs(0);
  return waitUntil;
}

}  // namespace korvant
