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

namespace korvant {

struct TickState {
  std::atomic<uint32_t> activityTicks{0};  // BIOS ticks of activity (65535 an hour)
  std::atomic<bool> activityEnabled{true}; // cleared while the screen saver runs
  // PTT asked for in SSB: Caps Lock, or "#"/"<" by hand
  std::atomic<bool> capsLockPtt{false};
  // the help covers the screen: no indicator is posted (the main thread
  // sets it through SetHelpShown)
  std::atomic<bool> helpShown{false};
  uint8_t clockDivider = 0;                // slow ticks since the clock was written
  bool installed = false;                  // the timer runs
};
extern TickState ticks;
// The counters and flags as at start; whether the timer runs is left to
// InstallTicks and RemoveTicks.
void ResetTickState();

// One slow tick (18.21 Hz): the keyer's part, then the clock and the
// activity time.
void SlowTick();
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
