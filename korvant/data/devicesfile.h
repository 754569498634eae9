// DEVICES.CFG, the file that says which devices of this machine stand for
// the PC's COM and LPT ports, its two printers, its speaker, the rotator
// and the radio: simple "KEY = value" lines ("#" starts a comment, keys in
// any case):
//
//   COM1 = /dev/ttyUSB0        serial keying port (or trace:FILE, or off)
//   COM1.SWAP = yes            key on RTS and PTT on DTR (USB keying boxes)
//   LPT1 = /dev/parport0       parallel keying port (or trace:FILE, or off)
//   LPT1.PRINTER = /dev/usb/lp0   printer LPT1/LPT2: a device, file:NAME,
//                                 cups:QUEUE, or off
//   SOUND = alsa:default       alsa[:device], wav:FILE, or off
//   VOICE = /home/op/voice     where F1.WAV..F10.WAV are looked for after
//                              the contest directory
//   VOICE.OUT = alsa:hw:1,0    the voice keyer's output and microphone
//   VOICE.IN = alsa:hw:1,0     (alsa[:device], wav:FILE, or off); unset,
//                              they follow an ALSA SOUND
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
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/settings.h"

namespace korvant {

inline constexpr std::string_view kDevicesFile = "DEVICES.CFG";

// One line of the file that is neither blank nor only a comment: its number
// (from 1), the key upper-cased and the value, both trimmed; no "=" on it:
// hasEquals false. Every reader of the file's lines goes through this.
struct DevicesLine {
  int number = 0;
  bool hasEquals = false;
  std::string key, value;
};
std::vector<DevicesLine> SplitDevicesFile(std::string_view text);

// Parses the file's bytes over `out` (which keeps what a line does not set);
// returns one message per faulty line.
std::vector<std::string> ParseDevicesFile(std::string_view text, console::platform::PlatformSettings& out);
// DEVICES.CFG of the current directory, or what the machine has when there
// is none; a file that cannot be read is a problem told, not an end.
console::platform::PlatformSettings ReadDevicesFile(std::vector<std::string>& problems);
// Makes ReadDevicesFile the platform's source of its settings (the first
// use of a device, LoadSettings, ReloadSettings read through it).
void UseDevicesFile();

}  // namespace korvant
