// The keyer's operator preferences as plain data, on the main thread only:
// the set-up files, the status panel and the call-field commands change
// them and hand them to the keying engine. Speeds are in words per minute.
// The CQ loop and the Caps Lock PTT, which the tick thread changes, live in
// the engine's record (engine.h).
#pragma once
#include <cstdint>
#include <string>

namespace korvant {

struct KeyerSettings {
  // speed and element weights
  int speedWpm = 22;            // base speed, kept in 10..44 by the keys
  int qrqOffset = 0;            // WPM added for "+"-marked text; speed + offset <= 60
  int dotDashRatio = 600;       // dash / dot in 1/200 (600 = 1 : 3.00), 400..1200
  double dotSpaceRatio = 1.0;   // element-gap weight, 0.6..1.5
  // sidetone
  bool sidetoneOn = true;
  int sidetoneHz = 500;         // Hz
  // keying port
  uint16_t keyingPort = 748;    // I/O address: COM base + 4 or LPT base + 2; 0 none
  std::string keyingPortName = "LPT1";  // as shown in the status panel, <= 4 chars
};

extern KeyerSettings keyerSettings;

KeyerSettings KeyerSnapshot();
// Puts every field back to its start-up value, and the keying engine's
// record with it.
void ResetKeyerSettings();
// Sets the base speed, hands the speeds, ratios and sidetone to the keying
// engine with the element timing they give. (A speed change from the keys
// also drops the waiting keystrokes: the caller's part.)
void SetKeyerSpeed(int speedWpm);
// Binds the keying port of the contest parameters (an I/O address) and
// names it; an address of no detected port (no parallel port behind the
// LPT1 fallback) is no keying port at all: nothing is keyed, no device is
// touched. Then PTT off and StopSending, once.
void UseKeyingPort(uint16_t address);
// The keying port's name ("COM2", "LPT1") for an I/O address, from the
// detected ports; "NONE" when it matches none.
std::string PortNameForAddress(uint16_t address);

}  // namespace korvant
