// The keying engine: the transmit buffer and the ticks that key it element
// by element on the bound port, with PTT, sidetone and the CQ loop.
//
// Its state, and all else the tick thread shares with the main loop, is one
// record under the timer lock (clang checks every access): the ticks run
// with the lock held, and every function here that the main loop calls
// takes the lock itself,
// for a few microseconds (never across a wait, a beep or I/O). What the
// ticks need of the main loop's state (the mode, the sidetone, the speeds,
// the texts the macros stand for) is handed over by ShareWithKeyer (sending.h). The
// ticks never wait for a device: register changes go to a writer thread of
// their own, so a stalled serial adapter delays the keyingState, never the screen
// or the keys. Under manual ticks (tests) they are written at once. The
// writer never shortens an element: see engine.cpp.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform/timer.h"

namespace korvant {

inline constexpr size_t kTransmitMax = 255;
inline constexpr char kCqEndMark = '\xFF';  // ends a CQ-loop message

// Element lengths in keyer calls.
struct KeyerTiming {
  uint16_t dot = 9, dash = 27, elementGap = 6, characterGap = 27;
  bool operator==(const KeyerTiming&) const = default;
};
// dot = 200 div speed, dash = ratio div speed, element gap = weight x 140 /
// speed rounded, character gap = dash. A speed below 1 counts as 1.
KeyerTiming TimingFor(int speedWpm, int dotDashRatio, double dotSpaceRatio);

// The eight keying operations, bound to a serial or a parallel port.
struct ElementSet {
  void (*keyDot)();
  void (*keyDash)();
  void (*waitElementGap)();
  void (*waitCharacterGap)();
  void (*finishCharacter)();
  void (*stopSending)();
  void (*pttOn)();
  void (*pttOff)();
};

template <size_t N>
struct FixedText {
  std::array<char, N> chars{};
  uint8_t length = 0;
  std::string_view view() const { return {chars.data(), length}; }
  void assign(std::string_view s) {
    length = static_cast<uint8_t>(s.size() < N ? s.size() : N);
    for (size_t i = 0; i < length; ++i) chars[i] = s[i];
  }
};

struct KeyingState {
  // the transmit buffer; the first character is being sent
  FixedText<kTransmitMax> transmit;
  uint8_t step = 0;            // inside the current character
  uint16_t ticks = 0;          // keyer calls spent in the current step
  KeyerTiming timing;
  int32_t releaseCounter = 0;  // slow ticks the buffer has held text
  ElementSet set{};
  // the port: its register (0: none) and the register as driven
  uint16_t port = 0;
  bool parallel = false;
  uint8_t reg = 0;
  bool toneOn = false;
  bool ptt = false;            // PTT line active
  // handed over by the main loop
  int modeIndex = 1;
  int sidetoneHz = 500;        // 0: no sidetone
  int baseSpeed = 22, qrqOffset = 0, dotDashRatio = 600;
  double dotSpaceRatio = 1.0;
  bool cutNumbers = true;
  FixedText<14> call;          // the call field as typed so far
  FixedText<6> rstSent;
  FixedText<4> sentSerial;
  FixedText<6> ownLocator;
  FixedText<14> ownCall;
  FixedText<50> cqText;        // F1
  FixedText<4> pendingInsert;  // call characters typed after INS
  // the CQ loop (F1 repeated), in slow ticks (18.21 a second)
  bool cqLoopOn = false;
  bool cqLoopSuspended = false;  // set by StopSending, cleared by F1 / CQCQ
  int32_t cqLoopInterval = 0;    // slow ticks of silence between CQ messages
  int32_t cqLoopCounter = 0;     // slow ticks since the last CQ ended
  // PTT asked for in SSB: Caps Lock, or "#"/"<" by hand
  bool capsLockFrozen = false;   // "#"/"<" freeze the tracking, CAPSLOCK thaws it
  bool capsLockPtt = false;
  // the voice keyer (engine/voice): PTT while it plays; in SSB it repeats
  // the CQ loop's message itself, told by voiceCqDue when one is due
  bool voicePtt = false;
  bool voiceKeyer = false;
  bool voiceCqDue = false;
  // the slow tick's own counts (ticks.h)
  uint32_t activityTicks = 0;    // BIOS ticks of activity (65535 an hour)
  bool activityEnabled = true;   // cleared while the screen saver runs
  uint32_t clockSecond = UINT32_MAX;  // the clock's second last handed over (none yet)
  bool clockTransmitting = false;     // and the TX/RX state
  // an external keying device (device.h) in place of the lines: the ticks
  // hand it the text as it reaches the front, macros expanded
  bool external = false;         // CW text goes to the device
  bool devicePtt = false;        // the SSB PTT goes to the device
  uint8_t deviceLacks = 0;       // KeyerLack bits
  bool deviceBusy = false;       // text handed that the device has not finished
  bool devicePttOn = false;      // PTT asked of the device
  uint32_t deviceSeq = 0;        // the last text handed
  int32_t deviceCalls = 0;       // keyer calls left of its expected length
  int deviceSpeed = 0;           // the speed the device has; 0 unknown
  uint32_t deviceGeneration = 0; // the device's losses and returns seen
  bool deviceQrq = false;        // inside a "+" part of the message
  int deviceWeight = 50;         // the weight the device has
  uint8_t deviceLacksTold = 0;   // KeyerLack bits told to the operator
  uint32_t deviceBreakIns = 0;   // the paddle's break-ins seen
};
extern KeyingState keyingState GUARDED_BY(console::platform::timerMutex);

struct KeyingDevice;

// ---- main loop (each takes the timer lock)

// Everything back to its start: empty buffer, default timing, no port.
void ResetKeying();
// Appends to the transmit buffer (cut at 255) and wakes the fast ticks.
void QueueText(std::string_view text);
// The whole buffer becomes this text.
void ReplaceTransmitText(std::string_view text);
// Nothing queued, and an external device has finished what it was handed.
bool TransmitBufferEmpty();
std::string TransmitText();
void StopSending();
// Sets the release counter to 0 when the buffer is empty (a function key's
// first step).
void ResetReleaseIfIdle();
// Restarts a suspended CQ loop (F1) so that the next repeat follows the
// interval.
void RestartSuspendedCqLoop();

// The mode handed over by the main loop. A change puts the PTT line where
// the new mode wants it at once: in CW nothing queued means PTT down (the
// fast ticks rest then and would never drop it), in SSB it follows the
// Caps Lock PTT state.
void SetKeyingMode(int modeIndex);

// "#"/"<": freeze the Caps Lock tracking and toggle the PTT state;
// CAPSLOCK: follow Caps Lock again.
void TogglePttByHand();
// The voice keyer's PTT (from its sound thread): on keys at once; off
// leaves PTT where Caps Lock or queued text want it, and the CQ loop's
// interval counts from here.
void SetVoicePtt(bool on);
void ThawCapsLock();

// PendingInsert: at most four characters.
std::string PendingInsert();
void AddPendingInsert(char ch);
void DropLastPendingInsert();
void ClearPendingInsert();

// Binds the keying register (serial base + 4 or parallel base + 2; 0 or an
// address of no configured port: no keying port): the old port's key and
// PTT lines are released first, a parallel port starts idle.
void BindKeyingRegister(uint16_t address, bool parallel);
// True when a keying port is bound.
bool HasKeyingPort();

// The keying device: null for the lines (the default); `text` hands the
// CW to it, `ptt` the SSB PTT. Starts its thread at `where` (the device
// path or host of DEVICES.CFG) and stops the one before.
void UseKeyingDevice(const KeyingDevice* device, const std::string& where, bool text, bool ptt);
// Hands the speed and weight settings to an external device; a setting
// the device does not have is told once on the message line.
void UpdateDeviceSettings();
// The weight (50 normal) an external keyer gets for the element-gap weight.
int DeviceWeightFor(double dotSpaceRatio);
// The expected length of a text in keyer calls at the current timing.
int32_t ExpectedCalls(std::string_view text, const KeyerTiming& timing);

// Starts the ticks and the line writer; removal stops sending, releases
// the lines, then stops the ticks.
void InstallKeyer();
void RemoveKeyer();

// ---- ticks (timer lock held)

void KeyerTick() REQUIRES(console::platform::timerMutex);      // 182.09 a second
void KeyerSlowTick() REQUIRES(console::platform::timerMutex);  // the keyer's part of the slow tick
// Slow ticks the keyer can do without, counting the next one (1: it needs
// the next; UINT32_MAX: none until the main loop changes something).
uint32_t KeyerSlowTicksIdle() REQUIRES(console::platform::timerMutex);

// ---- tests: the line writer pumped by hand

// Register changes go into the writer's queue although no writer thread
// runs (manual ticks), for PumpLineWriter; off: written at once again.
void QueueLinesForTest(bool on);
// The writer's turn at nowNs on the test clock (PumpTicksUntil's): what is
// due goes out, the time noted as nowNs; a delay between two calls is a
// writer put off for that long.
// Returns when the first change left is due, 0 when none is left.
int64_t PumpLineWriter(int64_t nowNs);

}  // namespace korvant
