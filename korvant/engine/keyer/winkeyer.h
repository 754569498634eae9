// A K1EL WinKeyer 2/3 as a keying device, through its host protocol at
// 1200 baud: host open and close, speed (buffered inside a message),
// weight, PTT lead and tail, text into its buffer, clear buffer on Esc,
// and its status byte (busy, break-in, buffer nearly full); the characters
// it echoes from the paddle go to the message line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "korvant/engine/keyer/device.h"

namespace korvant {

const KeyingDevice& WinkeyerDevice();

// The bytes of the commands.
namespace winkey {
inline constexpr uint8_t kAdmin = 0x00, kHostOpen = 0x02, kHostClose = 0x03;
inline constexpr uint8_t kSpeed = 0x02, kWeight = 0x03, kPttTiming = 0x04, kClear = 0x0A, kMode = 0x0E;
inline constexpr uint8_t kStatus = 0x15, kBufferedPtt = 0x18, kBufferedSpeed = 0x1C, kCancelBufferedSpeed = 0x1E;
// Keyer to host: (b & 0xC0) == 0xC0 a status byte, == 0x80 the speed pot,
// else an echoed character.
inline constexpr uint8_t kStatusXoff = 0x01, kStatusBreakIn = 0x02, kStatusBusy = 0x04;
inline constexpr uint8_t kModePaddleEcho = 0x40;
// PTT lead-in and tail, 10 ms units.
inline constexpr uint8_t kPttLead = 3, kPttTail = 5;
}  // namespace winkey

// What the keyer is sent of a text: printable ASCII in upper case (every
// byte below 0x20 would be a command).
std::string WinkeyerText(std::string_view text);

}  // namespace korvant
