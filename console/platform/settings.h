// Which devices of this machine stand for the PC's COM and LPT ports, its two
// printers and its speaker (and the logger's rotator and radio): the record
// of settings in effect, what the machine has, and the hook through which
// the programs' reader of their devices file (korvant/data/devicesfile.h)
// gives them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/radio.h"

namespace console::platform {

inline constexpr int kMaxSerialPorts = 4;    // COM1-COM4
inline constexpr int kMaxParallelPorts = 4;  // LPT1-LPT4
inline constexpr int kMaxPrinters = 2;       // printers LPT1, LPT2

enum class DeviceKind : uint8_t {
  Absent,
  Device,  // a device path: tty, parport, lp, or a file for printers
  Trace,   // keying lines written as text lines with their times
  File,    // printer output appended to a file
  Cups,    // printer queue, path = queue name
  Record,  // tests: kept in memory, read back through the module's header
};

struct PortSetting {
  DeviceKind kind = DeviceKind::Absent;
  std::string path;         // device, trace file or queue
  bool swapKeyPtt = false;  // serial only: key on RTS, PTT on DTR
};

enum class SoundKind : uint8_t { Off, Alsa, Wav, Record };

struct SoundSetting {
  SoundKind kind = SoundKind::Off;
  std::string device;  // ALSA device name or WAV file
  bool operator==(const SoundSetting&) const = default;
};

// The voice keyer's sound: where recorded messages play and where the
// microphone is recorded from. Unset, both follow an ALSA SOUND device.
struct VoiceSetting {
  bool outSet = false, inSet = false;
  SoundSetting out;    // alsa, wav:FILE (the last clip played), Record
  SoundSetting in;     // alsa, wav:FILE (the file stands for the microphone)
  std::string directory;  // where F1.WAV.. are looked for after the contest's own
};

// Who keys the CW (the KEYER line): the logger's own lines, the RADIO
// line's rig, cwdaemon at host:port, or a WinKeyer on a serial device.
enum class KeyerKind : uint8_t { Lines, Radio, Cwdaemon, Winkeyer };
inline constexpr int kCwdaemonPort = 6789;

struct KeyerSetting {
  KeyerKind kind = KeyerKind::Lines;
  std::string where;  // "host:port" or the device path
};

struct PlatformSettings {
  std::array<PortSetting, kMaxSerialPorts> serial;      // COM1 first
  std::array<PortSetting, kMaxParallelPorts> parallel;  // LPT1 first
  std::array<PortSetting, kMaxPrinters> printer;        // LPT1, LPT2
  SoundSetting sound;
  VoiceSetting voice;
  DeviceLinkSetting rotator;  // off unless DEVICES.CFG names one
  RadioSetting radio;
  KeyerSetting keyer;
  bool radioPtt = false;  // PTT = radio: the SSB PTT through the RADIO line's rig
  bool fromFile = false;  // the devices file was read (else: detected)
};

// The settings in effect; loaded on first use of any device service.
extern PlatformSettings settings;

// What this machine has, in the conventional order (real UARTs ttyS*, then
// ttyUSB*, ttyACM*; parport*; lp*, then usb/lp*; ALSA's default device).
PlatformSettings DetectSettings();
// The same on a tree that stands for / (tests build one).
PlatformSettings DetectSettingsUnder(const std::string& root);
// Tests: COM1..COMn and LPT1..LPTm recorded, the printers of those LPTs
// and the speaker too (see RecordedLines, RecordedPrinterBytes,
// RecordedTones). Apply it with ApplySettings.
PlatformSettings RecordingSettings(int serialPorts = kMaxSerialPorts, int parallelPorts = kMaxParallelPorts);
// Where the settings come from: the program's reader of its devices file,
// which returns them and adds one message per problem. Without one (null)
// the machine's devices are detected.
using SettingsReader = PlatformSettings (*)(std::vector<std::string>& problems);
void SetSettingsReader(SettingsReader reader);
// Reads (through the reader) or detects, then applies and reports the
// problems. Idempotent.
void LoadSettings();
// Reads and applies them again (closing what was opened).
void ReloadSettings();
// Makes these the settings in effect: closes every device opened so far
// (releasing its lines) and forgets what was reported. Not while the timer
// runs: the tick thread uses the ports without a lock.
void ApplySettings(const PlatformSettings& s);

// Device problems (a missing or busy device, a refused sound card) are
// reported once each through this hook. The default writes to stderr while
// no display backend is bound and otherwise keeps the text for
// TakeDeviceMessages, so that nothing scribbles over the screen. The hook
// may be called on the timer thread (a port first used by a tick).
using DeviceMessageHook = void (*)(std::string_view text);
void SetDeviceMessageHook(DeviceMessageHook hook);
void ReportDeviceProblem(std::string_view text);
std::vector<std::string> TakeDeviceMessages();

}  // namespace console::platform
