// The keyboard's shift-state byte as far as it can be read here: bit 6 is
// Caps Lock (the phone PTT). Read from the Linux console (KDGKBLED: the
// keyboard's lock flags, not the LEDs, which a program may set apart) or
// from an X server (XkbGetIndicatorState, libX11 loaded at run time when
// DISPLAY is set); elsewhere (tmux, SSH) it reads as off. Cheap and safe to
// call from the timer thread: the X server is asked on a thread of its own.
#pragma once
#include <cstdint>

namespace console::platform {

inline constexpr uint8_t kShiftCapsLock = 0x40;

uint8_t ShiftFlags();
// Switches Caps Lock off where it can be read.
void ClearCapsLock();
// Which source was found: "console", "x11" or "none".
const char* ShiftFlagsSource();
// Tests: the byte ShiftFlags returns from now on; ClearCapsLock clears bit
// 6 in it.
void UseSimulatedShiftFlags(uint8_t flags);

}  // namespace console::platform
