#include "korvant/engine/keyer/ticks.h"

#include <algorithm>
#include <cstdio>

#include "console/platform/clock.h"
#include "console/platform/threads.h"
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

struct Vectors {
  uint8_t keyer = 0;  // the free vector KeyerTick is reached through
  console::InterruptHandler saved = nullptr;
};
Vectors vectors;

// Ten of every eleven timer ticks: the keyer through its vector (the
// platform runs it with the lock held).
void FastTimerTick() REQUIRES(cp::timerMutex) { console::CallInterruptVector(vectors.keyer); }

}  // namespace

namespace {

struct ClockFields {
  uint32_t hours, minutes, seconds;
};

ClockFields ClockOf(uint32_t tickCount) {
  uint32_t hours = tickCount / cp::kTicksPerHour;
  uint32_t rest = tickCount % cp::kTicksPerHour;
  uint32_t minutes = rest / cp::kClockTicksPerMinute;
  auto seconds = static_cast<uint32_t>(static_cast<double>(rest % cp::kClockTicksPerMinute) / cp::kTicksPerSecond);
  // 60 clock minutes are 65520 ticks: the last 15 of an hour would read minute 60.
  if (minutes > 59) minutes = 59, seconds = 59;
  return {hours, minutes, seconds};
}

constexpr uint32_t kTicksPerDay = 24 * cp::kTicksPerHour;
constexpr int64_t kSlowTickNs = cp::kTickPeriodNs * cp::kTicksPerSlowTick;

// Slow ticks until the clock's second after this count shows (at least 1).
uint32_t SlowTicksToNextSecond(uint32_t tickCount) {
  uint32_t second = ClockSecond(tickCount);
  uint32_t next = tickCount + 1;
  while (next < kTicksPerDay && ClockSecond(next) == second) ++next;
  int64_t ms = cp::MsUntilTickCount(next % kTicksPerDay);
  int64_t n = (ms * 1000000 + kSlowTickNs - 1) / kSlowTickNs;
  return static_cast<uint32_t>(std::clamp<int64_t>(n, 1, UINT32_MAX));
}

}  // namespace

std::string ClockText(uint32_t tickCount) {
  ClockFields c = ClockOf(tickCount);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", c.hours % 100, c.minutes % 100, c.seconds % 100);
  return buf;
}

uint32_t ClockSecond(uint32_t tickCount) {
  ClockFields c = ClockOf(tickCount);
  return (c.hours * 60 + c.minutes) * 60 + c.seconds;
}

void SlowTick() {
  KeyerSlowTick();
  if (keyingState.activityEnabled) ++keyingState.activityTicks;
  uint32_t count = cp::TickCount();
  uint32_t second = ClockSecond(count);
  bool transmitting = keyingState.capsLockPtt || keyingState.transmit.length > 0 || keyingState.deviceBusy;
  if (second != keyingState.clockSecond || transmitting != keyingState.clockTransmitting) {
    keyingState.clockSecond = second;
    keyingState.clockTransmitting = transmitting;
    ticks.clockTickCount.store(count, std::memory_order_relaxed);
    ticks.transmitting.store(transmitting, std::memory_order_relaxed);
    ticks.clockTurns.fetch_add(1, std::memory_order_release);
    cp::WakeMainLoop();
  }
  cp::SleepSlowTicks(std::min(KeyerSlowTicksIdle(), SlowTicksToNextSecond(count)));
}

// A sleeping timer has not run the slow ticks it passed yet: they count
// when it does, and a reader counts them now. (Unsigned arithmetic: what is
// taken off here comes back when the ticks run.)
uint32_t ActivityTicks() {
  cp::TimerGuard guard;
  return keyingState.activityTicks + (keyingState.activityEnabled ? cp::OverdueSlowTicks() : 0);
}

void SetActivityTicks(uint32_t count) {
  cp::TimerGuard guard;
  keyingState.activityTicks = count - (keyingState.activityEnabled ? cp::OverdueSlowTicks() : 0);
}

void SetActivityCounting(bool on) {
  cp::TimerGuard guard;
  if (on == keyingState.activityEnabled) return;
  // The passed ticks run after the change: they must count as before it.
  uint32_t overdue = cp::OverdueSlowTicks();
  keyingState.activityTicks += on ? -overdue : overdue;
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
