// The Morse table: for each character of the transmit buffer, its dots and
// dashes, or the action of a control character. It holds no timing: the
// keying engine walks a character as 2n + 1 steps (element k at step 2k,
// the element gaps between, the character gap at step 2n - 1, then the
// finish) and takes every length from its timing.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvant {

// The pattern of a sendable character ("." and "-", 1 to 6 elements) after
// conversion to upper case; empty for a control or an unknown character.
std::string_view MorsePattern(uint8_t ch);

// What step `step` of a character with this pattern does.
enum class MorseStep : uint8_t { Dot, Dash, ElementGap, CharacterGap, Finish };
MorseStep StepOf(std::string_view pattern, uint8_t step);

}  // namespace korvant
