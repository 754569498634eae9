#include "korvant/engine/keyer/keyersettings.h"

#include "console/platform/ports.h"
#include "console/platform/timer.h"
#include "korvant/engine/keyer/engine.h"

namespace korvant {

KeyerSettings Keyer;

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
    if (com != 0 && address == com + 4) return {n, false};
    uint16_t lpt = console::PrinterPortBase(n);
    if (lpt != 0 && address == lpt + 2) return {n, true};
  }
  return {};
}

}  // namespace

KeyerSettings KeyerSnapshot() { return Keyer; }

void ResetKeyerSettings() {
  Keyer = KeyerSettings{};
  ResetKeying();
}

void SetKeyerSpeed(int speedWpm) {
  Keyer.speedWpm = speedWpm;
  {
    cp::TimerGuard guard;
    keying.baseSpeed = speedWpm;
    keying.qrqOffset = Keyer.qrqOffset;
    keying.dotDashRatio = Keyer.dotDashRatio;
    keying.dotSpaceRatio = Keyer.dotSpaceRatio;
    keying.sidetoneHz = Keyer.sidetoneOn ? Keyer.sidetoneHz : 0;
    keying.timing = TimingFor(speedWpm, Keyer.dotDashRatio, Keyer.dotSpaceRatio);
  }
}

void UseKeyingPort(uint16_t address) {
  PortMatch m = MatchPort(address);
  Keyer.keyingPort = m.number != 0 ? address : 0;
  Keyer.keyingPortName = PortNameForAddress(address);
  BindKeyingRegister(Keyer.keyingPort, m.parallel);
  {
    cp::TimerGuard guard;
    keying.set.pttOff();
  }
  StopSending();
}

std::string PortNameForAddress(uint16_t address) {
  PortMatch m = MatchPort(address);
  if (m.number == 0) return "NONE";
  return (m.parallel ? "LPT" : "COM") + std::to_string(m.number);
}

}  // namespace korvant
