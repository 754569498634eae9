#include "korvant/keyer/ticks.h"

namespace korvant {

TickState ticks;

// TODO: stubs until the ticks land.
void SlowTick() {}
void InstallTicks() {}
void RemoveTicks() {}
std::string ClockText(uint32_t) { return "00:00:00"; }

}  // namespace korvant
