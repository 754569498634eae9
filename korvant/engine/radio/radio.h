// The logger's side of the rotator and the radio: when the devices are
// opened, polled and opened again, when a turn is over, where in the
// rotator's range a bearing goes, and what the operator is told. The
// device calls themselves are the platform's (console/platform/radio.h),
// reached through a table that tests replace by a fake device.
//
// The calls run on the device thread, never on the main loop or the timer
// thread: a rotator that does not answer may block one for its whole
// timeout. The thread polls the radio a few times a second and the
// rotator while it turns; the main loop reads the last results and queues
// its requests under a lock of this module that is held only to copy
// them. A device that fails is reported once, retried quietly every few
// seconds, and its return is reported too.
//
// Under the headless backend (or after UseManualRadioPolls) no thread runs:
// the test calls PollRadioDevices with the time it wants.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/platform/radio.h"

namespace korvant {

// ---- what the devices gave

enum class RadioModeKind : uint8_t {
  Unknown,  // not read yet, or the radio is away
  Cw,       // CW, CWR
  Phone,    // USB, LSB, FM
  Other,    // any other mode
};
// Of a mode by Hamlib's name.
RadioModeKind KindOfMode(std::string_view name);

struct RadioReading {
  int64_t hz = 0;  // the radio's own frequency, 0 while unknown
  RadioModeKind mode = RadioModeKind::Unknown;
};

// ---- timing (ms)
inline constexpr int64_t kRadioPollMs = 250;         // four readings a second
inline constexpr int64_t kTurningPollMs = 250;       // the bearing read back while turning
inline constexpr int64_t kRotatorIdlePollMs = 1000;  // enough to notice a lost rotator
inline constexpr int64_t kRetryMs = 3000;            // a lost device is opened again this often
inline constexpr int64_t kStuckMs = 8000;            // no movement this long: the turn is over
inline constexpr size_t kMaxRadioMessages = 16;      // reports kept until taken

// ---- the service

// Opens what the settings name and starts the device thread (replacing what
// ran before). Nothing happens for settings that name neither device.
void StartRadioControl(const console::platform::DeviceLinkSetting& rotator,
                       const console::platform::DeviceLinkSetting& radio);
// Ends the thread and closes the devices, once a call in progress is over.
// At exit the thread gets two seconds, then it is left to the ending
// process.
void StopRadioControl();

bool RotatorConfigured();
bool RadioConfigured();
bool RotatorConnected();
bool RadioConnected();

// Turns the antenna to a bearing (degrees clockwise from north, any value:
// it is taken modulo 360 and put into the rotator's own range). Returns at
// once; the thread sends it.
void TurnAntenna(double bearing);
void StopAntenna();
// The bearing last read back, 0 <= b < 360; nothing while unknown.
std::optional<double> AntennaBearing();
// The bearing the antenna was last sent to (0..360), while it is turning.
std::optional<double> AntennaTarget();
bool AntennaTurning();

// The radio's frequency in Hz (0 while unknown) and mode.
int64_t RadioFrequency();
RadioModeKind RadioMode();
// Counts the radio's readings, so that a caller sees that a new one came.
uint64_t RadioReadings();

// The reports for the operator (lost, back, refused), oldest first.
std::vector<std::string> TakeRadioMessages();

// A range the antenna can be sent into: finite limits at most two turns
// apart (no rotator turns further, and a wider range would make the
// positions below countless).
inline constexpr double kMaxRangeDegrees = 720;
bool RotatorRangeUsable(double minAz, double maxAz);
// Of the positions bearing + k x 360 inside [minAz, maxAz], the one nearest
// the current position; a bearing in no position of the range goes to the
// nearer limit.
double BearingInRange(double bearing, double minAz, double maxAz, double current);

// With manual polls, one round at the program's monotonic time (the fake
// clock under the headless backend); otherwise nothing. The main loop's key
// wait calls it, so that a headless run polls as the clock moves.
void PumpRadioPolls();

// ---- tests

// The devices from the next StartRadioControl on (nullptr: Hamlib's).
void UseRadioDevices(const console::platform::RadioDeviceCalls* calls);
// No thread from now on: polls come only from PollRadioDevices.
void UseManualRadioPolls(bool manual);
// One round of the device thread's work at the given monotonic time.
void PollRadioDevices(int64_t nowMs);
// Sets the radio itself (a dummy model's frequency and mode, by Hamlib's
// name "CW", "USB" ...). Manual polls only; false when refused.
bool SetRadioForTest(int64_t hz, std::string_view mode);
// The rotator's range as it reported it after opening.
std::pair<double, double> RotatorRange();

}  // namespace korvant
