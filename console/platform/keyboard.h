// The keyboard as the PC's keyboard service gives it: a key is a character,
// or a 0 followed by the extended key's scan code.
#pragma once
#include <cstdint>

namespace console::platform {

// True when a key is waiting; shows the screen first.
bool KeyPressed();
// Waits for a key (showing the screen meanwhile). An extended key is read as
// 0 and then, on the next call, its scan code.
uint8_t ReadKey();
// Waits up to timeoutMs for a key; false when none came (nothing is read).
// A wait of a positive timeout also ends early, false, when another thread
// wakes the main loop (threads.h WakeMainLoop); -1 waits for a key only.
bool WaitForKey(int timeoutMs);
// Drops every waiting key, the second half of an extended key included.
void DiscardKeys();

// Key codes as ReadKeyCode forms them: character, or scan code x 256.
namespace key {
inline constexpr uint16_t Enter = 13, CtrlEnter = 10, Esc = 27, Backspace = 8, Tab = 9;
inline constexpr uint16_t Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
inline constexpr uint16_t Home = 0x4700, End = 0x4F00, PgUp = 0x4900, PgDn = 0x5100;
inline constexpr uint16_t Ins = 0x5200, Del = 0x5300;
inline constexpr uint16_t F1 = 0x3B00;  // F1..F10 = 3Bh..44h
inline constexpr uint16_t F11 = 0x8500, F12 = 0x8600;
inline constexpr uint16_t ShiftF1 = 0x5400;  // Shift-F1..F10 = 54h..5Dh
inline constexpr uint16_t CtrlF1 = 0x5E00;   // Ctrl-F1..F10 = 5Eh..67h
inline constexpr uint16_t AltF1 = 0x6800;    // Alt-F1..F10 = 68h..71h
inline constexpr uint16_t CtrlLeft = 0x7300, CtrlRight = 0x7400, CtrlEnd = 0x7500;
inline constexpr uint16_t CtrlPgDn = 0x7600, CtrlHome = 0x7700, CtrlPgUp = 0x8400;
inline constexpr uint16_t ShiftTab = 0x0F00;
}  // namespace key

}  // namespace console::platform
