#include "console/platform/cp437.h"

#include <array>
#include <cstddef>

namespace console::platform::cp437 {

namespace {

// Glyphs of 00h-1Fh and 7Fh as the PC shows them (00h is a blank cell).
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kHouse = 0x2302;  // 7Fh

constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Stand-ins for 00h-1Fh, 7Fh and 80h-FFh, as "acs ascii" pairs. Line-drawing
// letters: l k m j corners, q x lines, t u v w n tees and cross, a checker
// board, h board, 0 block, f degree, g plus/minus, y z less/greater-equal,
// { pi, } pound, ~ bullet, ` diamond, + , - . arrows right, left, up, down.
struct Pair {
  char acs, ascii;
};
constexpr std::array<Pair, 32> kLowFallback = {{
    {0, ' '},   {0, '@'},   {0, '@'},   {0, '*'},   {'`', '*'}, {0, '*'},   {0, '*'},   {'~', '.'},
    {0, '#'},   {0, 'o'},   {0, '#'},   {0, 'm'},   {0, 'f'},   {0, 'd'},   {0, 'd'},   {0, '*'},
    {'+', '>'}, {',', '<'}, {0, '|'},   {0, '!'},   {0, 'P'},   {0, 'S'},   {0, '_'},   {0, '|'},
    {'-', '^'}, {'.', 'v'}, {'+', '>'}, {',', '<'}, {0, 'L'},   {0, '-'},   {'-', '^'}, {'.', 'v'},
}};
constexpr std::array<Pair, 128> kHighFallback = {{
    // 80h: accented letters and currency
    {0, 'C'}, {0, 'u'}, {0, 'e'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'c'},
    {0, 'e'}, {0, 'e'}, {0, 'e'}, {0, 'i'}, {0, 'i'}, {0, 'i'}, {0, 'A'}, {0, 'A'},
    {0, 'E'}, {0, 'a'}, {0, 'A'}, {0, 'o'}, {0, 'o'}, {0, 'o'}, {0, 'u'}, {0, 'u'},
    {0, 'y'}, {0, 'O'}, {0, 'U'}, {0, 'c'}, {'}', 'L'}, {0, 'Y'}, {0, 'P'}, {0, 'f'},
    // A0h
    {0, 'a'}, {0, 'i'}, {0, 'o'}, {0, 'u'}, {0, 'n'}, {0, 'N'}, {0, 'a'}, {0, 'o'},
    {0, '?'}, {0, '-'}, {0, '-'}, {0, '%'}, {0, '%'}, {0, '!'}, {0, '<'}, {0, '>'},
    // B0h: shades and box drawing
    {'h', '#'}, {'a', '#'}, {'a', '#'}, {'x', '|'}, {'u', '+'}, {'u', '+'}, {'u', '+'}, {'k', '+'},
    {'k', '+'}, {'u', '+'}, {'x', '|'}, {'k', '+'}, {'j', '+'}, {'j', '+'}, {'j', '+'}, {'k', '+'},
    // C0h
    {'m', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '-'}, {'n', '+'}, {'t', '+'}, {'t', '+'},
    {'m', '+'}, {'l', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '='}, {'n', '+'}, {'v', '+'},
    // D0h: box drawing and blocks (half blocks become whole ones)
    {'v', '+'}, {'w', '+'}, {'w', '+'}, {'m', '+'}, {'m', '+'}, {'l', '+'}, {'l', '+'}, {'n', '+'},
    {'n', '+'}, {'j', '+'}, {'l', '+'}, {'0', '#'}, {'0', '#'}, {'0', '#'}, {'0', '#'}, {'0', '#'},
    // E0h: Greek and mathematics
    {0, 'a'}, {0, 'B'}, {0, 'G'}, {'{', 'p'}, {0, 'S'}, {0, 's'}, {0, 'u'}, {0, 't'},
    {0, 'F'}, {0, 'O'}, {0, 'O'}, {0, 'd'}, {0, '8'}, {0, 'f'}, {0, 'e'}, {0, 'n'},
    // F0h
    {0, '='}, {'g', '+'}, {'z', '>'}, {'y', '<'}, {0, '('}, {0, ')'}, {0, '/'}, {0, '~'},
    {'f', 'o'}, {'~', '.'}, {'~', '.'}, {0, 'v'}, {0, 'n'}, {0, '2'}, {0, '#'}, {0, ' '},
}};

}  // namespace

char32_t ToUnicode(uint8_t code) {
  if (code < 0x20) return kLowGlyphs[code];
  if (code == 0x7F) return kHouse;
  if (code < 0x80) return code;
  return kHighGlyphs[code - 0x80];
}

int FromUnicode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  for (size_t i = 0; i < kHighGlyphs.size(); ++i)
    if (kHighGlyphs[i] == ch) return static_cast<int>(0x80 + i);
  return -1;
}

Fallback FallbackFor(uint8_t code) {
  if (code < 0x20) return {kLowFallback[code].acs, kLowFallback[code].ascii};
  if (code == 0x7F) return {0, '^'};
  if (code < 0x80) return {0, static_cast<char>(code)};
  const Pair& p = kHighFallback[code - 0x80];
  return {p.acs, p.ascii};
}

}  // namespace console::platform::cp437
