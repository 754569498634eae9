#include "korvant/engine/keyer/ticks.h"

#include <cstdio>

#include "console/platform/clock.h"
#include "console/platform/ports.h"
#include "console/platform/timer.h"
#include "korvant/engine/keyer/engine.h"

namespace korvant {

TickState ticks;
void ResetTickState() {
  ticks.clockTickCount = 0;
  ticks.transmitting = false;
}

namespace {

namespace cp = console::platform;

constexpr int kClockEvery = 6;  // slow ticks between clock turns (about 3 a second)

struct Vectors {
  uint8_t keyer = 0;  // the free vector KeyerTick is reached through
  console::InterruptHandler saved = nullptr;
};
Vectors vectors;

// Ten of every eleven timer ticks: the keyer through its vector (the
// platform runs it with the lock held).
void FastTimerTick() REQUIRES(cp::timerMutex) { console::CallInterruptVector(vectors.keyer); }

}  // namespace

std::string ClockText(uint32_t tickCount) {
  uint32_t hours = tickCount / cp::kTicksPerHour;
  uint32_t rest = tickCount % cp::kTicksPerHour;
  uint32_t minutes = rest / cp::kClockTicksPerMinute;
  auto seconds = static_cast<uint32_t>(static_cast<double>(rest % cp::kClockTicksPerMinute) / cp::kTicksPerSecond);
  // 60 clock minutes are 65520 ticks: the last 15 of an hour would read minute 60.
  if (minutes > 59) minutes = 59, seconds = 59;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours % 100, minutes % 100, seconds % 100);
  return buf;
}

void SlowTick() {
  KeyerSlowTick();
  ++keyingState.clockDivider;
  if (keyingState.activityEnabled) ++keyingState.activityTicks;
  if (keyingState.clockDivider < kClockEvery) return;
  ticks.clockTickCount.store(cp::TickCount(), std::memory_order_relaxed);
  ticks.transmitting.store(keyingState.capsLockPtt || keyingState.transmit.length > 0 || keyingState.deviceBusy, std::memory_order_relaxed);
  ticks.clockTurns.fetch_add(1, std::memory_order_release);
  keyingState.clockDivider = 0;
}

uint32_t ActivityTicks() {
  cp::TimerGuard guard;
  return keyingState.activityTicks;
}

void SetActivityTicks(uint32_t count) {
  cp::TimerGuard guard;
  keyingState.activityTicks = count;
}

void SetActivityCounting(bool on) {
  cp::TimerGuard guard;
  keyingState.activityEnabled = on;
}

void InstallTicks() {
  if (ticks.installed) return;
  vectors.keyer = console::FindFreeInterruptVector();
  vectors.saved = console::GetInterruptVector(vectors.keyer);
  console::SetInterruptVector(vectors.keyer, KeyerTick);
  InstallKeyer();
  cp::InstallTimer(FastTimerTick, SlowTick);
  ticks.installed = true;
}

// Sending stops and the lines are released before the ticks end, so that
// no tick can key again after the release.
void RemoveTicks() {
  if (!ticks.installed) return;
  RemoveKeyer();
  cp::RemoveTimer();
  console::SetInterruptVector(vectors.keyer, vectors.saved);
  ticks.installed = false;
}

}  // namespace korvant
