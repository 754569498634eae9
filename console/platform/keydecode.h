// The key decoder: bytes from a terminal (xterm, tmux/screen, the Linux
// console) to the PC's key codes (character 1-255, or scan code x 256). It
// is a pure function over a byte buffer; the terminal backend owns the
// reading and the timing.
//
// Decode answers for the front of the buffer:
//   Complete - the first `length` bytes are a key, `code`;
//   Partial  - the bytes so far begin a key: wait for more. When none come
//              within the escape time, DecodeStale says what they were (a
//              lone ESC is the Esc key, ESC O is Alt-O);
//   NoMatch  - the first `length` bytes are no key (an unknown or broken
//              sequence, a character code page 437 lacks): drop them.
// NoMatch never swallows the byte that broke a sequence, so a key typed
// right after a line glitch still arrives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console::platform::keydecode {

enum class Match { Complete, Partial, NoMatch };

struct Result {
  Match match = Match::NoMatch;
  size_t length = 0;  // bytes taken from the front (Complete, NoMatch)
  uint16_t code = 0;  // Complete only
};

// utf8: characters arrive as UTF-8 (else a byte of 80h and above is taken
// as Latin-1, which is what an 8-bit terminal in the C locale sends).
// shiftF1AsF11: the terminal sends F11's and F12's bytes for Shift-F1 and
// Shift-F2 (the Linux console, rxvt), so those bytes are Shift-F1 and
// Shift-F2: the programs use those, never F12, and F11's wipe has Alt-W.
Result Decode(std::string_view bytes, bool utf8 = true, bool shiftF1AsF11 = false);

// What a Partial buffer means once no more bytes come: always Complete or
// NoMatch, never Partial.
Result DecodeStale(std::string_view bytes, bool utf8 = true, bool shiftF1AsF11 = false);

// How long a Partial buffer waits for more bytes: short for a lone ESC, so
// that Esc answers quickly, longer for a sequence already under way (it can
// be split in transit, and cutting it would type its tail as characters).
int StaleAfterMs(std::string_view bytes);

}  // namespace console::platform::keydecode
