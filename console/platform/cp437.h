// Code page 437, the character set of every cell on screen: its glyphs in
// Unicode for terminals that speak UTF-8, the reverse map for characters the
// operator types, and stand-ins for terminals or locales without UTF-8.
#pragma once
#include <cstdint>

namespace console::platform::cp437 {

// The glyph of a code. 0 is shown as a blank; 1-31 and 127 are the PC's
// picture characters, not controls.
char32_t ToUnicode(uint8_t code);

// The code of a typed character, or -1 when code page 437 lacks it. Only
// printable codes come back (32-126 and 128-255): a typed smiley must not
// turn into Ctrl-A.
int FromUnicode(char32_t ch);

// How a code is shown without UTF-8: a letter of the VT100 line-drawing set
// (ncurses' NCURSES_ACS) where one fits, else a printable ASCII stand-in.
// Double lines become single ones there, so frames stay frames.
struct Fallback {
  char acs;    // line-drawing letter such as 'l' for the top-left corner, or 0
  char ascii;  // always set: the stand-in when there is no line-drawing set
};
Fallback FallbackFor(uint8_t code);

}  // namespace console::platform::cp437
