/*
 * Hands the operator's keyer preferences to the keying engine and resolves I/O addresses to
 * detected ports. A speed change copies speed, ratios and sidetone into the engine's record under
 * the timer lock, with the timing computed from them, and then updates the device settings.
 * Choosing a port and naming it go through the same match, so the stored address and the shown
 * name agree.
 */
#include "korvant/engine/keyer/keyersettings.h"

#include "console/platform/ports.h"
#include "console/platform/timer.h"
#include "korvant/engine/keyer/engine.h"

namespace korvant {

KeyerSettings keyerSettings;

namespace {

namespace cp = console::platform;

// The detected port whose keying register is `address`: its number and
// kind; number 0 when none is.
struct PortMatch {
  int number = 0;
  bool parallel = false;
};
PortMatch MatchPort(uint16_t address) {
  for (int n = 1; n <= 4; ++n) {
    uint16_t com = console::SerialPortBase(n);
    // A base of 0 means no such port; unchecked, address 4 would match it. With a base of 0x3F8,
    // address 0x3FC matches.
    if (com != 0 && address == com + 4) return {n, false};
    uint16_t lpt = console::PrinterPortBase(n);
    if (lpt != 0 && address == lpt + 2) return {n, true};
  }
  return {};
}

}  // namespace

KeyerSettings KeyerSnapshot() { return keyerSettings; }

void ResetKeyerSettings() {
  keyerSettings = KeyerSettings{};
  ResetKeying();
}

void SetKeyerSpeed(int speedWpm) {
  keyerSettings.speedWpm = speedWpm;
  {
    // Held over all the fields, so that no tick sees the new speed with the old timing.
    cp::TimerGuard guard;
    keyingState.baseSpeed = speedWpm;
    keyingState.qrqOffset = keyerSettings.qrqOffset;
    keyingState.dotDashRatio = keyerSettings.dotDashRatio;
    keyingState.dotSpaceRatio = keyerSettings.dotSpaceRatio;
    keyingState.sidetoneHz = keyerSettings.sidetoneOn ? keyerSettings.sidetoneHz : 0;
    keyingState.timing = TimingFor(speedWpm, keyerSettings.dotDashRatio, keyerSettings.dotSpaceRatio);
  }
  UpdateDeviceSettings();
}

void UseKeyingPort(uint16_t address) {
  PortMatch m = MatchPort(address);
  keyerSettings.keyingPort = m.number != 0 ? address : 0;
  keyerSettings.keyingPortName = PortNameForAddress(address);
  BindKeyingRegister(keyerSettings.keyingPort, m.parallel);
  {
    cp::TimerGuard guard;
    keyingState.set.pttOff();
  }
  StopSending();
}

std::string PortNameForAddress(uint16_t address) {
  PortMatch m = MatchPort(address);
  if (m.number == 0) return "NONE";
  return (m.parallel ? "LPT" : "COM") + std::to_string(m.number);
}

}  // namespace korvant
