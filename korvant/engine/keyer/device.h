// Keying devices beside the logger's own lines: keyers that take text and
// key it themselves (the radio over CAT, a WinKeyer, cwdaemon). A device
// is a table of calls; the keying engine (engine.h) decides what leaves
// and when (macros, "+"/"-", type-ahead, the CQ loop, Esc), this module
// carries it to the device on a thread of its own, so that no keystroke
// and no tick waits for a device.
//
// The engine posts under the timer lock; the thread takes the posts under
// a lock of this module held only to copy them. A device that fails is
// closed and reported once, opened again quietly every few seconds, and
// its return is reported.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

// What a device cannot do, told once on the message line.
enum KeyerLack : uint8_t {
  kLacksWeight = 1,     // no weight setting
  kLacksRatio = 2,      // no dot/dash ratio setting
  kLacksDone = 4,       // does not tell when a message is over
  kLacksInTextSpeed = 8,  // a speed change takes effect at once, not in the text
  kLacksPtt = 16,       // no PTT of its own for SSB
};

// What a device reported in one look.
struct KeyerReport {
  uint32_t doneSeq = 0;  // the last text (by its sequence number) fully keyed
  bool breakIn = false;  // the operator keys the paddle
  std::string echo;      // paddle characters the device echoed
};

// One device: every call runs on the device thread; 0 or a negative error.
struct KeyingDevice {
  const char* name;       // as the operator's messages name it: "WINKEYER"
  int (*open)(const std::string& where);
  void (*close)();
  // Text to key, `seq` counting up; appendText adds to a message under way
  // (type-ahead), sendText begins one.
  int (*sendText)(uint32_t seq, std::string_view text);
  int (*appendText)(uint32_t seq, std::string_view text);
  int (*stop)();          // clears what is queued and unkeys at once
  int (*setSpeed)(int wpm);
  int (*setWeight)(int percent);  // 50 = normal; null: kLacksWeight
  int (*setPtt)(bool on);         // null: kLacksPtt
  // Reads what the device reported; a device with kLacksDone may still
  // look whether it is there.
  int (*poll)(KeyerReport& report);
  uint8_t lacks;
};

// ---- the engine's side (timer lock held by the caller for the posts)

enum class KeyerCommandKind : uint8_t { Text, Append, Speed, Weight, Ptt };

// Starts the thread for `device` at `where` (replacing one that ran).
void StartKeyingDevice(const KeyingDevice* device, const std::string& where);
// Ends it: sending stops, PTT drops, the device is closed.
void StopKeyingDevice();
const KeyingDevice* ActiveKeyingDevice();

// Queues a command; Text and Append carry `seq`.
void PostKeyerCommand(KeyerCommandKind kind, int value, std::string_view text = {}, uint32_t seq = 0);
// Esc: what is queued is dropped, the device stops at once and PTT drops.
void PostKeyerStop();
// The device's last report of a finished text, and whether it is away.
uint32_t KeyerDoneSeq();
bool KeyerDeviceAway();
// Counts the device's returns and losses, so that the engine sees each.
uint32_t KeyerDeviceGeneration();

// Counts the operator's paddle breaking in (the device dropped its text).
uint32_t KeyerBreakIns();

// A device call that sends in pieces checks this between them.
bool KeyerStopWaiting();

// The reports for the operator (lost, back, cannot), oldest first; the
// main thread shows them.
std::vector<std::string> TakeKeyerMessages();
void PostKeyerMessage(std::string text);

// Esc to the stop leaving the program, for the benchmark: the monotonic ns
// of the last stop posted and of its call to the device returning.
struct KeyerStopTimes {
  int64_t postedNs = 0, sentNs = 0;
};
KeyerStopTimes LastKeyerStop();

}  // namespace korvant
