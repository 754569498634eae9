// Small shared operations: text clean-up, the comparison form of a call
// sign, bits of 32-bit flag words, hexadecimal, waiting, a field writer and
// the screen saver. The port queries live in platform/ports.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Places the cursor at (column, row), blanks width + 1 cells through console
// output, goes back and writes the text; the cursor ends behind the text.
void WriteField(int column, int row, int width, std::string_view text);

// The form in which two call signs are compared: at most 14 characters,
// a short prefix joined to the rest ("QY/QX1AB" -> "QYQX1AB"), a suffix cut
// off ("QX1AB/P" -> "QX1AB").
inline constexpr size_t kMaxCallKey = 14;
std::string CallKey(std::string_view call);
std::string RemoveChar(std::string_view text, char ch);
// a-z to A-Z only; code page 437 letters stay as they are.
std::string UpCaseText(std::string_view text);
// Every byte below 32 as a blank: a data text read from a damaged file must
// not reach a printer or an output file as a command (an ESC in a call is
// one) or as a line end. Bytes from 127 up are code page 437 and stay.
std::string BlankControlBytes(std::string_view text);

// Bit masks, entry n = 2^n; bit numbers are 0-31.
inline constexpr std::array<uint32_t, 32> kBitMasks = [] {
  std::array<uint32_t, 32> masks{};
  for (int n = 0; n < 32; ++n) masks[n] = uint32_t{1} << n;
  return masks;
}();
bool BitIsSet(uint32_t value, int bit);
uint32_t BitValue(uint32_t value, int bit);  // 0 or 1
uint32_t SetBit(uint32_t value, int bit);
uint32_t ClearBit(uint32_t value, int bit);

// Upper-case hex without leading zeros; the empty text for 0.
std::string ToHex(uint32_t value);

// Returns after that time; the screen is shown first.
void WaitMilliseconds(uint32_t ms);

// The one saved copy of the whole screen; the two always come in pairs.
void SaveScreen();
void RestoreScreen();
// Blanks the screen behind the falling text (at most 78 characters) until a
// key is waiting; the key is left for the caller and the screen put back.
void RunScreenSaver(std::string_view text);

}  // namespace console
