// The antenna rotator and the radio, through Hamlib: directly on a serial
// port (any model Hamlib knows) or through rotctld / rigctld on the network.
// Nothing outside radio.cpp sees Hamlib.
//
// Hamlib itself is loaded at the first prepare (or open), not linked: a run
// without devices does not carry it.
//
// A thin adapter: open, read, set and close, with plain values and Hamlib's
// error codes in and out. When to poll, retry or give up, and what the
// operator is told, is the logger's (its radio engine); it reaches these
// calls through the table HamlibDevices() gives, so that its tests can hand
// it a fake device instead.
//
// A call may block for the device's timeout: the calls are made on the
// device thread below, never on the main loop or the timer thread.
#pragma once
#include <array>
#include <cstdint>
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


// ---- the calls

// Hamlib's codes: 0 done, a negative value an error. kDeviceInvalid: the
// device refused the value (out of its range); kDeviceNoModel: Hamlib does
// not know the model; kDeviceNoLibrary: Hamlib could not be loaded (asking
// again would change neither).
inline constexpr int kDeviceOk = 0;
inline constexpr int kDeviceInvalid = -1;
inline constexpr int kDeviceNoModel = -1000;
inline constexpr int kDeviceNoLibrary = -1001;

// One device of each kind behind handles of the table's own (nullptr: none).
struct RadioDeviceCalls {
  // Before the first open: loads the library and silences Hamlib's trace
  // on stderr, which would scribble over the screen. "" when ready, else
  // why the devices cannot be used ("Hamlib (libhamlib.so.4) is not
  // installed: ..."), the same every time.
  std::string (*prepare)();
  // Whether a TCP connection to "host:port" comes up within a second
  // (Hamlib itself waits for a host that swallows the attempts as long as
  // the kernel does).
  bool (*answers)(const std::string& hostPort);
  // The range is the rotator's own, as it reported it once open.
  int (*openRotator)(const DeviceLinkSetting& s, void** rotator, double* minAz, double* maxAz);
  int (*setPosition)(void* rotator, double az, double el);
  int (*getPosition)(void* rotator, double* az, double* el);
  int (*stopRotator)(void* rotator);
  void (*closeRotator)(void* rotator);
  // Every read reaches the radio (no cached readings).
  int (*openRig)(const DeviceLinkSetting& s, void** rig);
  // The frequency in Hz and the mode by Hamlib's name ("CW", "USB" ...;
  // "" for none).
  int (*readRig)(void* rig, int64_t* hz, std::string* mode);
  int (*setRig)(void* rig, int64_t hz, std::string_view mode);
  void (*closeRig)(void* rig);
};
const RadioDeviceCalls& HamlibDevices();
// Tests: the library the next prepare loads in place of Hamlib's (""
// Hamlib's again); what was loaded is forgotten, so no device may be open.
void UseHamlibLibrary(std::string_view soname);

// ---- CW and PTT through the radio (the keyer's "radio" device)
//
// A rig opened with openRig above; the calls run on the keyer's device
// thread. The text goes as it is given: the caller keeps it free of line
// ends and short enough for rigctld (which keeps about 500 characters).
struct RadioKeyingCalls {
  int (*sendMorse)(void* rig, const std::string& text);
  int (*stopMorse)(void* rig);
  // The KEYSPD level, in words per minute.
  int (*setKeySpeed)(void* rig, int wpm);
  int (*setPtt)(void* rig, bool on);
};
const RadioKeyingCalls& HamlibKeying();
// Hamlib's short text for an error code ("Feature not available").
std::string RadioErrorText(int code);

// ---- the device thread

// Runs round(now) on a thread of its own (signals blocked, named
// "devices"), now on the monotonic clock in ms; round returns the time it
// wants to run again, and WakeDeviceThread has it run at once. After the
// last round `last` runs on the thread. One thread at a time.
void StartDeviceThread(int64_t (*round)(int64_t nowMs), void (*last)());
void WakeDeviceThread();
// Ends the thread once its call in progress is over. waitMs < 0: waits for
// that; else at most waitMs, then the thread is left in its call for the
// ending process (false).
bool StopDeviceThread(int64_t waitMs);
// `hook` runs at the program's normal end (once, however often it is set).
void AtNormalExit(void (*hook)());
// True under a backend whose script drives time and devices (the tests'):
// no device thread is started, the script runs the rounds.
bool DevicesScripted();

}  // namespace console::platform
