#include "korvant/keyer/ticks.h"

#include <cstdio>

#include "console/platform/clock.h"
#include "console/platform/screen.h"
#include "console/platform/timer.h"
#include "korvant/output/help.h"

namespace korvant {

TickState ticks;

namespace {

namespace cp = console::platform;

constexpr int kClockEvery = 6;  // slow ticks between clock writes (about 3 a second)
constexpr int kClockColumn = 71, kClockRow = 1;
constexpr int kIndicatorColumn = 4, kIndicatorRow = 18;

// Straight into the cells, as the interrupt did: the attribute stays.
void PutChars(int column, int row, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    cp::CellAt(column - 1 + static_cast<int>(i), row - 1).ch = static_cast<uint8_t>(text[i]);
}

}  // namespace

std::string ClockText(uint32_t tickCount) {
  uint32_t hours = tickCount / 65535;
  uint32_t rest = tickCount % 65535;
  uint32_t minutes = rest / 1092;
  auto seconds = static_cast<uint32_t>(static_cast<double>(rest % 1092) / 18.21);
  // 60 x 1092 = 65520: the last 15 ticks of an hour would read minute 60.
  if (minutes > 59) minutes = 59, seconds = 59;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours % 100, minutes % 100, seconds % 100);
  return buf;
}

void SlowTick() {
  // TODO: Caps Lock PTT in SSB, the release counter and the CQ loop come
  // with the keyer.
  ++ticks.clockDivider;
  if (ticks.activityEnabled) ++ticks.activityTicks;
  if (ticks.clockDivider < kClockEvery) return;
  PutChars(kClockColumn, kClockRow, ClockText(cp::TickCount()));
  if (!Help.shown) {
    bool transmitting = ticks.capsLockPtt;  // TODO: or the transmit buffer holds text
    PutChars(kIndicatorColumn, kIndicatorRow, transmitting ? "T" : "R");
  }
  ticks.clockDivider = 0;
}

void InstallTicks() {
  cp::InstallTimer(nullptr, SlowTick);
  ticks.installed = true;
}

void RemoveTicks() {
  if (!ticks.installed) return;
  cp::RemoveTimer();
  ticks.installed = false;
}

}  // namespace korvant
