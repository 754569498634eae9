// The timer work that does not key: the activity time (kept in the
// ParameterFile across runs) and, whenever the clock's second or the TX/RX
// state changes, the clock's tick count and that state for the screen.
// SlowTick runs on the platform timer's thread 18.21 times a second, under
// the timer's lock; tests call it directly. It never touches the screen: it
// leaves the values in TickState and wakes the main thread's key wait,
// which draws them. While nothing is being sent it lets the timer sleep
// until the next second of the clock or the next CQ of the loop, whichever
// comes first; the activity time read meanwhile counts the slow ticks the
// sleep has passed.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "console/platform/timer.h"

namespace korvant {

// The main thread's side; the counts the slow tick keeps are in the keying
// record (engine.h), under the timer lock.
struct TickState {
  // the clock's turn: the count goes up each time, after the tick count
  // and the TX/RX state of that turn are stored (written by the tick
  // thread, read by the main thread without a lock)
  std::atomic<uint32_t> clockTurns{0};
  std::atomic<uint32_t> clockTickCount{0};  // the clock's ticks since midnight
  std::atomic<bool> transmitting{false};    // "T": Caps Lock PTT or text queued
  bool installed = false;                   // the timer runs
};
extern TickState ticks;
// The clock values as at start; whether the timer runs is left to
// InstallTicks and RemoveTicks.
void ResetTickState();

// The activity time in BIOS ticks, and whether it runs (not while the
// screen saver does); each takes the timer lock.
uint32_t ActivityTicks();
void SetActivityTicks(uint32_t ticks);
void SetActivityCounting(bool on);

// One slow tick (18.21 Hz): the keyer's part, then the clock and the
// activity time.
void SlowTick() REQUIRES(console::platform::timerMutex);
// Starts and stops the platform timer with the tick handlers: KeyerTick on
// ten of every eleven ticks (through a free interrupt vector), SlowTick on
// the eleventh. Removal stops the sending and releases the lines first.
void InstallTicks();
void RemoveTicks();

// "HH:MM:SS" of a tick count since midnight, as the clock shows it, and
// that time as seconds since midnight.
std::string ClockText(uint32_t tickCount);
uint32_t ClockSecond(uint32_t tickCount);

}  // namespace korvant
