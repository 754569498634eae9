// Small machine services: memory figures, random numbers, waiting.
#pragma once
#include <cstddef>
#include <cstdint>

namespace console::platform {

// The largest block the program may take, sized so that every table reaches
// its full capacity (the PC reported its free DOS memory here).
size_t LargestFreeBlock();
// A whole number from 0 to n - 1 (0 when n is 0).
uint32_t Random(uint32_t n);
// Sleeps; shows the screen first. Headless: advances the fake clock only.
void SleepMs(uint32_t ms);

// Whether a stop signal would stop the process now. The kernel discards one
// for a process group that no shell of its session can continue (an
// orphaned group: started by sh -c, as a tmux pane's command, under setsid
// or from a script run so): it stops only when some member of the group
// has its parent in another group of the same session. The members looked
// at are the process and those of its ancestors in its group, which are
// the group in every usual case; where another member alone would make the
// stop happen, the answer is no, and the program just goes on.
// Async-signal-safe.
bool StopWouldHappen();

}  // namespace console::platform
