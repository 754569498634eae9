// The antenna rotator and the radio, through Hamlib: directly on a serial
// port (any model Hamlib knows) or through rotctld / rigctld on the network.
// Nothing outside radio.cpp sees Hamlib.
//
// Every Hamlib call runs on a device thread of its own, never on the main
// loop or the timer thread: a rotator that does not answer may block a call
// for its whole timeout. The thread polls the radio a few times a second and
// the rotator while it turns; the main loop reads the last results and
// queues its requests under a lock of this module that is held only to copy
// them. A device that fails is reported once, retried quietly every few
// seconds, and its return is reported too.
//
// Under the headless backend (or after UseManualRadioPolls) no thread runs:
// the test calls PollRadioDevices with the time it wants.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console::platform {

// ---- settings (the ROTATOR and RADIO lines of DEVICES.CFG)

enum class LinkKind : uint8_t {
  Off,
  Hamlib,  // a Hamlib model on a serial device
  Daemon,  // rotctld / rigctld at host:port
};
// Hamlib's models that talk to rotctld and rigctld, and the daemons' ports.
inline constexpr int kRotctldModel = 2, kRigctldModel = 2;
inline constexpr int kRotctldPort = 4533, kRigctldPort = 4532;

struct DeviceLinkSetting {
  LinkKind kind = LinkKind::Off;
  int model = 0;     // Hamlib model number (Hamlib kind)
  std::string path;  // serial device, or "host:port" of the daemon
  int speed = 0;     // serial speed in baud, 0: the model's own
  // Further Hamlib settings by token name, given before the device is
  // opened (tests set a dummy rotator's limits this way).
  std::vector<std::pair<std::string, std::string>> conf;
};

inline constexpr int kRadioBandCount = 8;  // the logger's eight bands, 50 MHz first

struct RadioSetting : DeviceLinkSetting {
  bool followBand = true;
  bool followMode = true;
  // Transverter offsets by band (MHz added to the radio's frequency).
  std::array<double, kRadioBandCount> offsetMhz{};
};

// The bands the radio's frequency is matched against, in the logger's band
// order, with the names a RADIO.OFFSET key may give them. The edges span
// the band plans of all three IARU regions.
struct RadioBand {
  std::array<std::string_view, 3> names;  // extension first; "" unused
  int64_t lowHz, highHz;
};
inline constexpr std::array<RadioBand, kRadioBandCount> kRadioBands{{
    {{"50", "", ""}, 50'000'000, 54'000'000},
    {{"144", "", ""}, 144'000'000, 148'000'000},
    {{"432", "", ""}, 420'000'000, 450'000'000},
    {{"1G2", "1296", ""}, 1'240'000'000, 1'300'000'000},
    {{"2G3", "2320", ""}, 2'300'000'000, 2'450'000'000},
    {{"3G4", "3400", ""}, 3'300'000'000, 3'500'000'000},
    {{"5G6", "5760", "5668"}, 5'650'000'000, 5'925'000'000},
    {{"10G", "10368", ""}, 10'000'000'000, 10'500'000'000},
}};

// Band index 0..7 of a RADIO.OFFSET key's band name, or -1.
int RadioBandOfName(std::string_view name);

// ---- what the devices gave

enum class RadioModeKind : uint8_t {
  Unknown,  // not read yet, or the radio is away
  Cw,       // CW, CWR
  Phone,    // USB, LSB, FM
  Other,    // any other mode
};

struct RadioReading {
  int64_t hz = 0;  // the radio's own frequency, 0 while unknown
  RadioModeKind mode = RadioModeKind::Unknown;
};

// ---- the service

// Opens what the settings name and starts the device thread (replacing what
// ran before). Nothing happens for settings that name neither device.
void StartRadioControl(const DeviceLinkSetting& rotator, const RadioSetting& radio);
// Ends the thread and closes the devices, once a Hamlib call in progress
// is over. At exit the thread gets two seconds, then it is left to the
// ending process.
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

// No thread from now on: polls come only from PollRadioDevices.
void UseManualRadioPolls(bool manual);
// One round of the device thread's work at the given monotonic time.
void PollRadioDevices(int64_t nowMs);
// Sets the radio itself (a dummy model's frequency and mode, by Hamlib's
// name "CW", "USB" ...). Manual polls only; false when refused.
bool SetRadioForTest(int64_t hz, std::string_view mode);
// The rotator's range as it reported it after opening.
std::pair<double, double> RotatorRange();

}  // namespace console::platform
