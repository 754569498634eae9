// The timer work that does not key: the clock at row 1, columns 71..78, the
// activity time (kept in the ParameterFile across runs) and the "T" or "R"
// of the TX/RX indicator. SlowTick runs on the platform timer's thread 18.21
// times a second, under the timer's lock; tests call it directly. It never
// touches the screen cells: it posts the clock and the indicator, which the
// main thread draws when it presents the screen (screen.h PostCellText).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "console/platform/timer.h"

namespace korvant {

// The main thread's side; the counts the slow tick keeps are in the keying
// record (engine.h), under the timer lock.
struct TickState {
  // the help covers the screen: no indicator is posted (the main thread
  // sets it through SetHelpShown)
  std::atomic<bool> helpShown{false};
  bool installed = false;                  // the timer runs
};
extern TickState ticks;

// The activity time in BIOS ticks, and whether it runs (not while the
// screen saver does); each takes the timer lock.
uint32_t ActivityTicks();
void SetActivityTicks(uint32_t ticks);
void SetActivityCounting(bool on);

// One slow tick (18.21 Hz): the keyer's part, then the clock and the
// activity time.
void SlowTick() REQUIRES(console::platform::timerMutex);
// The help viewer covers the indicator's cell while it is shown; an
// indicator posted before and not yet drawn is dropped.
void SetHelpShown(bool shown);
// Starts and stops the platform timer with the tick handlers: KeyerTick on
// ten of every eleven ticks (through a free interrupt vector), SlowTick on
// the eleventh. Removal stops the sending and releases the lines first.
void InstallTicks();
void RemoveTicks();

// "HH:MM:SS" of a tick count since midnight, as the clock shows it.
std::string ClockText(uint32_t tickCount);

}  // namespace korvant
