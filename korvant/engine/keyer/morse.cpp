/*
 * Turns a character into its dots and dashes, and a step number into the action the step stands
 * for. The table is spread at compile time over an index of all 256 byte values, so a lookup is
 * one array access and a character outside the table gives an empty pattern.
 */
#include "korvant/engine/keyer/morse.h"

#include <array>

namespace korvant {

namespace {

struct Entry {
  char ch;
  std::string_view pattern;
};

// "=" takes the six elements of the comma; the comma itself is not here and
// is skipped like every character the table does not hold.
constexpr std::array<Entry, 39> kTable{{
    {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},   {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},    {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},   {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},   {'1', ".----"},  {'2', "..---"},  {'3', "...--"},  {'4', "....-"},
    {'5', "....."}, {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},  {'0', "-----"},
    {'?', "..--.."}, {'/', "-..-."}, {'=', "--..--"},
}};

constexpr std::array<std::string_view, 256> BuildIndex() {
  std::array<std::string_view, 256> index{};
  for (const Entry& e : kTable) index[static_cast<uint8_t>(e.ch)] = e.pattern;
  return index;
}
constexpr std::array<std::string_view, 256> kIndex = BuildIndex();

}  // namespace

std::string_view MorsePattern(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
  return kIndex[ch];
}

// Even steps are elements, odd steps the gaps after them. For "-." (n = 2) steps 0 to 4 give Dash,
// ElementGap, Dot, CharacterGap, Finish. An empty pattern finishes at step 0, before anything is
// indexed.
MorseStep StepOf(std::string_view pattern, uint8_t step) {
  size_t n = pattern.size();
  if (step >= 2 * n) return MorseStep::Finish;
  if (step % 2 == 0) return pattern[step / 2] == '.' ? MorseStep::Dot : MorseStep::Dash;
  return step == 2 * n - 1 ? MorseStep::CharacterGap : MorseStep::ElementGap;
}

}  // namespace korvant
