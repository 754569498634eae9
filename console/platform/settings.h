// Which devices of this machine stand for the PC's COM and LPT ports, its two
// printers and its speaker. They come from DEVICES.CFG in the current
// directory, simple "KEY = value" lines ("#" starts a comment):
//
//   COM1 = /dev/ttyUSB0        serial keying port (or trace:FILE, or off)
//   COM1.SWAP = yes            key on RTS and PTT on DTR (USB keying boxes)
//   LPT1 = /dev/parport0       parallel keying port (or trace:FILE, or off)
//   LPT1.PRINTER = /dev/usb/lp0   printer LPT1/LPT2: a device, file:NAME,
//                                 cups:QUEUE, or off
//   SOUND = alsa:default       alsa[:device], wav:FILE, or off
//   ROTATOR = rotctld:localhost   hamlib:MODEL:DEVICE[:SPEED],
//                                 rotctld:HOST[:PORT], or off
//   RADIO = hamlib:1035:/dev/ttyUSB1:38400   or rigctld:HOST[:PORT]
//   RADIO.FOLLOW = band,mode   what follows the radio (band, mode, off)
//   RADIO.OFFSET.432 = 288     transverter: MHz added to the radio's
//                              frequency on that band
//
// Without the file, what the machine has is detected. A faulty line is
// reported and ignored; the rest of the file still counts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/radio.h"

namespace console::platform {

inline constexpr std::string_view kSettingsFile = "DEVICES.CFG";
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
};

struct PlatformSettings {
  std::array<PortSetting, kMaxSerialPorts> serial;      // COM1 first
  std::array<PortSetting, kMaxParallelPorts> parallel;  // LPT1 first
  std::array<PortSetting, kMaxPrinters> printer;        // LPT1, LPT2
  SoundSetting sound;
  DeviceLinkSetting rotator;  // off unless DEVICES.CFG names one
  RadioSetting radio;
  bool fromFile = false;  // DEVICES.CFG was read (else: detected)
};

// The settings in effect; loaded on first use of any device service.
extern PlatformSettings settings;

// Parses the file's bytes over `out` (which keeps what a line does not set);
// returns one message per faulty line.
std::vector<std::string> ParseSettings(std::string_view text, PlatformSettings& out);
// What this machine has, in the conventional order (real UARTs ttyS*, then
// ttyUSB*, ttyACM*; parport*; lp*, then usb/lp*; ALSA's default device).
PlatformSettings DetectSettings();
// The same on a tree that stands for / (tests build one).
PlatformSettings DetectSettingsUnder(const std::string& root);
// Tests: COM1..COMn and LPT1..LPTm recorded, the printers of those LPTs
// and the speaker too (see RecordedLines, RecordedPrinterBytes,
// RecordedTones). Apply it with ApplySettings.
PlatformSettings RecordingSettings(int serialPorts = kMaxSerialPorts, int parallelPorts = kMaxParallelPorts);
// Reads DEVICES.CFG or detects, then applies. Idempotent.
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
