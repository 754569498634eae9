#include "console/window.h"

#include <algorithm>

#include "console/platform/screen.h"

namespace console {

using platform::CellAt;
using platform::screen;

namespace {

int WindowWidth() { return screen.right - screen.left + 1; }
int WindowHeight() { return screen.bottom - screen.top + 1; }

// Writes count cells from a window-relative position, cut at the window's
// right edge; cellOf(i) gives the i-th cell of the run.
template <typename CellOf>
void PlaceRun(int column, int row, int count, CellOf cellOf) {
  if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight() || count <= 0) return;
  int screenColumn = screen.left + column - 1;
  int screenRow = screen.top + row - 1;
  int n = std::min(count, screen.right - screenColumn + 1);
  for (int i = 0; i < n; ++i) CellAt(screenColumn + i, screenRow) = cellOf(i);
}

// The cursor is stored relative to the window; when the window shrinks it
// could point past the window's edge and console output would land outside
// it (off the screen at the bottom right), so it is pulled back inside.
void KeepCursorInWindow() {
  screen.cursorX = static_cast<uint8_t>(std::clamp<int>(screen.cursorX, 1, std::max(WindowWidth(), 1)));
  screen.cursorY = static_cast<uint8_t>(std::clamp<int>(screen.cursorY, 1, std::max(WindowHeight(), 1)));
}

}  // namespace

void SaveWindowState(WindowState& state) {
  state = WindowState{screen.left,    screen.top,     screen.right,  screen.bottom,
                      screen.cursorX, screen.cursorY, screen.textAttr};
}

void RestoreWindowState(const WindowState& state) {
  // Corners off the screen (a record never filled by SaveWindowState) are
  // ignored, as the console ignores such a window request.
  if (state.left <= state.right && state.right < platform::kColumns && state.top <= state.bottom &&
      state.bottom < platform::kRows) {
    screen.left = state.left;
    screen.top = state.top;
    screen.right = state.right;
    screen.bottom = state.bottom;
  }
  screen.cursorX = state.cursorX;
  screen.cursorY = state.cursorY;
  KeepCursorInWindow();
  screen.textAttr = state.textAttr;
}

void DrawWindowFrame(std::string_view title, const FrameStyle& style, uint8_t titleAttr,
                     uint8_t frameAttr) {
  const int w = WindowWidth();
  const int h = WindowHeight();
  title = title.substr(0, kMaxTitle);

  PutCharRun(1, 1, 1, style.topLeft, frameAttr);
  PutCharRun(2, 1, w - 2, style.top, frameAttr);
  PutCharRun(w, 1, 1, style.topRight, frameAttr);
  if (w >= 2 && !title.empty()) {
    title = title.substr(0, static_cast<size_t>(w - 2));
    PutText((w - static_cast<int>(title.size())) / 2 + 1, 1, title, titleAttr);
  }
  for (int row = 2; row < h; ++row) {
    PutCharRun(1, row, 1, style.left, frameAttr);
    PutCharRun(w, row, 1, style.right, frameAttr);
  }
  PutCharRun(1, h, 1, style.bottomLeft, frameAttr);
  PutCharRun(2, h, w - 2, style.bottom, frameAttr);
  PutCharRun(w, h, 1, style.bottomRight, frameAttr);

  // Windows under 3 x 3 are never framed; shrinking one would leave no
  // inside and send console output off the screen.
  if (w < 3 || h < 3) return;
  ++screen.left;
  ++screen.top;
  --screen.right;
  --screen.bottom;
  KeepCursorInWindow();
}

void WidenWindowOverFrame() {
  // A window already on the screen's edge stays there: it was never framed.
  if (screen.left > 0) --screen.left;
  if (screen.top > 0) --screen.top;
  if (screen.right < platform::kColumns - 1) ++screen.right;
  if (screen.bottom < platform::kRows - 1) ++screen.bottom;
}

void PutText(int column, int row, std::string_view text, uint8_t attr) {
  PlaceRun(column, row, static_cast<int>(text.size()), [&](int i) {
    return platform::Cell{static_cast<uint8_t>(text[i]), attr};
  });
}

void PutCharRun(int column, int row, int count, uint8_t ch, uint8_t attr) {
  PlaceRun(column, row, count, [&](int) { return platform::Cell{ch, attr}; });
}

void FillWindowCells(uint8_t ch, uint8_t attr) {
  for (int row = screen.top; row <= screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) CellAt(col, row) = platform::Cell{ch, attr};
}

uint16_t WindowCellBytes() { return static_cast<uint16_t>(WindowWidth() * WindowHeight() * 2); }

void ReadWindowCells(std::span<uint8_t> buffer) {
  size_t at = 0;
  for (int row = screen.top; row <= screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) {
      if (at + 2 > buffer.size()) return;
      buffer[at++] = CellAt(col, row).ch;
      buffer[at++] = CellAt(col, row).attr;
    }
}

void WriteWindowCells(std::span<const uint8_t> buffer) {
  size_t at = 0;
  for (int row = screen.top; row <= screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) {
      if (at + 2 > buffer.size()) return;
      CellAt(col, row) = platform::Cell{buffer[at], buffer[at + 1]};
      at += 2;
    }
}

void ToggleCellAttribute(int column, int row, uint8_t mask) {
  if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) return;
  platform::GotoXY(column, row);
  platform::Cell& cell = CellAt(screen.left + column - 1, screen.top + row - 1);
  cell.attr ^= mask;
}

}  // namespace console
