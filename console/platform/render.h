// The terminal backend's output path: the bytes that bring a terminal from
// the picture it shows to the cells of the screen. It remembers what the
// terminal shows, where its cursor is and which rendition is set, so that a
// typed character in the colours already set costs that character alone:
// no attribute reset after each present, no cursor move where the cursor
// already stands. Every control string comes from the terminal's terminfo
// description; the backend reads it (FromTerminfo), tests write their own.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/platform/screen.h"

namespace console::platform::render {

// What a terminal can do. Strings are terminfo templates with the padding
// taken out; an empty one is a capability the terminal lacks.
struct Description {
  // cursor movement: cup, hpa, vpa, cuf, cub, cud, cuu, cuf1, cub1, cud1, cr
  std::string address, toColumn, toRow, right, left, down, up, rightOne, leftOne, downOne, carriageReturn;
  std::string eraseLine, eraseChars, clearScreen;  // el, ech, clear
  std::string normal, bold, blink, reverse;  // sgr0, bold, blink, rev
  std::string foreground, background;      // setaf/setab, or setf/setb
  bool pcColourOrder = false;              // setf/setb: blue is 1, red is 4
  int colours = 0;                         // 0: no colour (reverse and bold)
  bool directColour = false;               // takes 24-bit colours (ESC[38;2;r;g;bm)
  std::string lineDrawingOn, lineDrawingOff;  // smacs, rmacs
  std::string hideCursor, showCursor;      // civis, cnorm
  bool autoMargins = false;    // am: writing the last column wraps
  bool lateWrap = false;       // xenl: ...only when the next character comes
  bool eraseInColour = false;  // bce: erased cells take the background colour
  bool moveInModes = false;    // msgr: moving with bold/blink/reverse on is safe
};

// The description of the terminal ncurses has loaded (after newterm).
Description FromTerminfo();

// How a cell's code looks on the wire: UTF-8 or one byte, the latter maybe
// from the line-drawing set.
struct Glyph {
  char bytes[4] = {' '};
  uint8_t length = 1;
  bool lineDrawing = false;
};
Glyph Utf8Glyph(char32_t ch);

// A rendition: terminal colour numbers (-1: the terminal's default, or no
// colour at all; kDirect plus 0xRRGGBB: a 24-bit colour) and the video
// modes below.
inline constexpr int32_t kDirect = 1 << 24;
struct Look {
  int32_t fg = -1, bg = -1;
  uint8_t modes = 0;
  bool operator==(const Look&) const = default;
};
inline constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;

struct Renderer {
  // set once by Prepare
  Description terminal;
  std::array<Look, 256> looks{};    // per PC attribute byte
  std::array<Glyph, 256> glyphs{};  // per code page 437 code
  int blankAttr = -1;               // an attribute in the default colours: a cleared cell; -1 none
  int width = kColumns;             // terminal columns; erasing to the line end needs exactly 80
  // what the terminal shows now, as far as known
  std::array<Cell, kColumns * kRows> shown{};
  bool shownValid = false;  // false: unknown, the next frame clears and repaints
  Look pen;
  bool penKnown = false;
  int8_t lineDrawing = -1;      // line-drawing set selected: 1, 0, -1 unknown
  int row = -1, column = -1;    // cursor, 0-based; -1 unknown
  int8_t cursorVisible = -1;    // 1, 0, -1 unknown
};

// Fills the looks of the 256 attribute bytes for this terminal: the PC's
// own colours as 24-bit values, or as the nearest of the fixed 256-colour
// entries, or the 16 colours (whose shades are the terminal's palette), or 8
// with bold for the bright ones, or reverse and bold.
void Prepare(Renderer& r, const Description& terminal, const std::array<Glyph, 256>& glyphs);

// Appends to out what brings the terminal to these cells with its cursor at
// the 0-based (row, column), shown or hidden (a hidden cursor is not moved).
void Frame(Renderer& r, const std::array<Cell, kColumns * kRows>& cells, int row, int column, bool cursorVisible,
           std::string* out);

// The terminal's picture and modes are unknown now (resized, resumed, or
// written by someone else): the next frame starts afresh.
void Forget(Renderer& r);

}  // namespace console::platform::render
