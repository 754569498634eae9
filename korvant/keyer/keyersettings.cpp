/*
 * Holds the keyer settings and names the keying port after its address.
 */
#include "korvant/keyer/keyersettings.h"

#include "console/platform/ports.h"

namespace korvant {

KeyerSettings Keyer;

void ResetKeyerSettings() { Keyer = KeyerSettings{}; }

// The keying engine recomputes its element lengths from here when it lands.
void SetKeyerSpeed(int speedWpm) { Keyer.speedWpm = speedWpm; }

void UseKeyingPort(uint16_t address) {
  Keyer.keyingPort = address;
  Keyer.keyingPortName = PortNameForAddress(address);
}

// A port matches at its base plus 4 (COM) or plus 2 (LPT): with COM1 based at 0x3F8, 0x3FC gives
// COM1. A base of 0 is skipped, and an unmatched address reads LPT1.
std::string PortNameForAddress(uint16_t address) {
  for (int n = 1; n <= 4; ++n) {
    uint16_t com = console::SerialPortBase(n);
    if (com != 0 && address == com + 4) return "COM" + std::to_string(n);
    uint16_t lpt = console::PrinterPortBase(n);
    if (lpt != 0 && address == lpt + 2) return "LPT" + std::to_string(n);
  }
  return "LPT1";
}

}  // namespace korvant
