// The text screen: one 80x25 array of cells that everything on screen goes
// through, with the console's current window, cursor, text attribute and
// cursor shape. Backends only read it (see backend.h); programs write it
// directly or through the console output below, which behaves like the PC's
// text console: output at the cursor in the text attribute, wrapping at the
// window's right edge and scrolling the window at its bottom.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace console::platform {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';     // code page 437
  uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

struct ScreenState {
  // cells, row-major: index = row * kColumns + column, both 0-based
  std::array<Cell, kColumns * kRows> cells{};
  // current window, 0-based screen coordinates, inclusive
  uint8_t left = 0, top = 0, right = kColumns - 1, bottom = kRows - 1;
  // cursor, 1-based and relative to the window's top-left cell
  uint8_t cursorX = 1, cursorY = 1;
  uint8_t textAttr = 0x07;
  // cursor shape as start and end scan line; start bit 5 set = cursor off
  uint8_t cursorStart = 6, cursorEnd = 7;
};

extern ScreenState screen;

// The cell at a 0-based screen position (no checks: callers stay on screen).
inline Cell& CellAt(int column, int row) { return screen.cells[row * kColumns + column]; }

// Puts the screen back to its start: blank cells in attribute 07h, the
// whole screen as window, cursor home, normal cursor shape, nothing posted.
void ResetScreen();

// Window from 1-based screen corners, inclusive; ignored when off screen or
// inverted. The cursor goes home, as on the PC.
void SetWindow(int x1, int y1, int x2, int y2);
// Cursor to a 1-based window-relative position; ignored outside the window.
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void SetTextAttr(uint8_t attr);
uint8_t TextAttr();
// Blanks in the text attribute over the whole window; cursor home.
void ClearWindow();
// Blanks from the cursor to the window's right edge; cursor stays.
void ClearToLineEnd();
// Console output at the cursor: CR, LF, backspace and bell act as controls,
// every other byte is a character.
void WriteText(std::string_view text);
void WriteChar(uint8_t ch);
void SetCursorShape(uint8_t start, uint8_t end);

// Makes the display show the cells now (the backend's present slot), after
// writing in the posted texts below.
void Present();

// Text that another thread (the timer's clock and TX/RX indicator) puts on
// screen. Only the main thread touches the cells, so the text waits in a
// small locked mailbox until the main thread writes it into the cells, in
// the attributes they have; a later post to the same place replaces one not
// yet drawn; a waiting key wait is woken to draw it. 1-based screen
// position, at most kPostedTextMax characters.
inline constexpr int kPostedTextMax = 8;
void PostCellText(int column, int row, std::string_view text);
// Drops a text posted to that place and not yet drawn.
void WithdrawCellText(int column, int row);
// Main thread: writes the posted texts into the cells (presenting does it),
// after the drawing hook, if one is set: the application's way to bring
// values the other threads left (the clock) into the cells before each
// present.
void DrawPostedText();
void SetBeforePresentHook(void (*hook)());

}  // namespace console::platform
