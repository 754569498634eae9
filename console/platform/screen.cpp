#include "console/platform/screen.h"

#include "console/platform/backend.h"

namespace console::platform {

ScreenState screen;

namespace {

int WindowWidth() { return screen.right - screen.left + 1; }
int WindowHeight() { return screen.bottom - screen.top + 1; }

// Moves the window's rows up by one and blanks the bottom row, as the
// console does when output passes the window's last row.
void ScrollWindowUp() {
  for (int row = screen.top; row < screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) CellAt(col, row) = CellAt(col, row + 1);
  for (int col = screen.left; col <= screen.right; ++col) CellAt(col, screen.bottom) = Cell{' ', screen.textAttr};
}

void LineFeed() {
  if (screen.cursorY < WindowHeight())
    ++screen.cursorY;
  else
    ScrollWindowUp();
}

}  // namespace

void ResetScreen() {
  screen = ScreenState{};
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return;
  screen.left = static_cast<uint8_t>(x1 - 1);
  screen.top = static_cast<uint8_t>(y1 - 1);
  screen.right = static_cast<uint8_t>(x2 - 1);
  screen.bottom = static_cast<uint8_t>(y2 - 1);
  screen.cursorX = 1;
  screen.cursorY = 1;
}

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
  screen.cursorX = static_cast<uint8_t>(x);
  screen.cursorY = static_cast<uint8_t>(y);
}

int WhereX() { return screen.cursorX; }
int WhereY() { return screen.cursorY; }
void SetTextAttr(uint8_t attr) { screen.textAttr = attr; }
uint8_t TextAttr() { return screen.textAttr; }

void ClearWindow() {
  for (int row = screen.top; row <= screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) CellAt(col, row) = Cell{' ', screen.textAttr};
  screen.cursorX = 1;
  screen.cursorY = 1;
}

void ClearToLineEnd() {
  int row = screen.top + screen.cursorY - 1;
  for (int col = screen.left + screen.cursorX - 1; col <= screen.right; ++col)
    CellAt(col, row) = Cell{' ', screen.textAttr};
}

void WriteChar(uint8_t ch) {
  switch (ch) {
    case '\r':
      screen.cursorX = 1;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:
      if (screen.cursorX > 1) --screen.cursorX;
      return;
    case 7:
      return;  // the bell is not a character; nobody rings it through output
    default:
      break;
  }
  CellAt(screen.left + screen.cursorX - 1, screen.top + screen.cursorY - 1) = Cell{ch, screen.textAttr};
  if (screen.cursorX < WindowWidth()) {
    ++screen.cursorX;
  } else {
    screen.cursorX = 1;
    LineFeed();
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void SetCursorShape(uint8_t start, uint8_t end) {
  screen.cursorStart = start;
  screen.cursorEnd = end;
}

void Present() { ActiveBackend().present(); }

}  // namespace console::platform
