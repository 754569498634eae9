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

}  // namespace console::platform
