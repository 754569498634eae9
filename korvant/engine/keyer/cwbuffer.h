// The ten CW messages on F1..F10 (their editor is korvant/app/cwbufferedit).
// The texts hold macro markers (%1..%5, "+", "-", "#") that the keyer
// expands when they reach the front of the transmit buffer.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvant {

inline constexpr int kCwMessageCount = 10;
inline constexpr size_t kCwMessageMax = 50;  // characters per message

struct CwBufferState {
  std::array<std::string, kCwMessageCount> text{};  // [0] = F1 ... [9] = F10
  bool cutNumbers = true;  // ABBREV: 9 -> N and 0 -> T in %2 and %3
};

extern CwBufferState cwBuffer;
void ResetCwBuffer();

// Message of function key n (1..10).
const std::string& CwMessage(int n);
void SetCwMessage(int n, std::string_view text);  // cut to 50 characters
// The new-contest defaults; F5 keeps what it holds.
void SetDefaultCwMessages();
// How an edited F10 text is stored: every "#" removed, then "####" directly
// after the first "%1" (after the first character when there is none).
std::string PrepareF10Text(std::string_view text);
// ABBREV applied to a text: 9 -> N, 0 -> T.
std::string CutNumbers(std::string_view text);

}  // namespace korvant
