/*
 * Holds the one global screen and turns console output into changes of its cells. WriteText feeds
 * WriteChar, which places a character at the window's cursor and, past the window's right edge,
 * goes on through LineFeed, scrolling at the bottom. Window edges are stored 0-based, the cursor
 * 1-based and relative to them. Other threads leave short texts in a locked mailbox instead, and
 * Present has DrawPostedText copy these into the cells before the backend shows them. The cells
 * and the cursor have no lock, so they belong to the main thread.
 */
#include "console/platform/screen.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "console/platform/backend.h"
#include "console/platform/threads.h"

namespace console::platform {

ScreenState screen;

namespace {

struct PostedText {
  int column = 0, row = 0;  // 1-based; 0 = free slot
  uint8_t length = 0;
  std::array<uint8_t, kPostedTextMax> chars{};
};

// The clock and the indicator are all that is ever posted: a few slots do.
struct Mailbox {
  std::mutex lock;
  std::array<PostedText, 4> slots{};
};
Mailbox mailbox;

int WindowWidth() { return screen.right - screen.left + 1; }
int WindowHeight() { return screen.bottom - screen.top + 1; }

// Moves the window's rows up by one and blanks the bottom row, as the
// console does when output passes the window's last row.
void ScrollWindowUp() {
  // Rows are copied from the top down, so each source row is read before it is overwritten.
  for (int row = screen.top; row < screen.bottom; ++row)
    for (int col = screen.left; col <= screen.right; ++col) CellAt(col, row) = CellAt(col, row + 1);
  for (int col = screen.left; col <= screen.right; ++col) CellAt(col, screen.bottom) = Cell{' ', screen.textAttr};
}

// The column stays, so a bare '\n' goes on below the last character; a return to column 1 takes a
// '\r'.
void LineFeed() {
  if (screen.cursorY < WindowHeight())
    ++screen.cursorY;
  else
    ScrollWindowUp();
}

}  // namespace

void ResetScreen() {
  screen = ScreenState{};
  std::lock_guard guard(mailbox.lock);
  mailbox.slots.fill(PostedText{});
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
  // Left edge 10 and cursorX 3 give the 0-based column 12: one comes off because the cursor counts
  // from 1.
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
  // The wrap comes at once, not with the next character: filling the window's last cell already
  // scrolls it.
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

void Present() {
  DrawPostedText();
  ActiveBackend().present();
}

void PostCellText(int column, int row, std::string_view text) {
  if (column < 1 || row < 1 || row > kRows || column > kColumns) return;
  std::lock_guard guard(mailbox.lock);
  PostedText* slot = nullptr;
  // A place already waiting is looked for before a free slot, so one place never takes two slots.
  for (PostedText& p : mailbox.slots)
    if (p.column == column && p.row == row) slot = &p;
  for (PostedText& p : mailbox.slots)
    if (!slot && p.column == 0) slot = &p;
  if (!slot) return;  // all slots hold other places: this one waits for the next post
  // Cut at the right edge so that drawing stays in the row: column 78 leaves room for 3
  // characters.
  size_t n = std::min({text.size(), size_t{kPostedTextMax}, static_cast<size_t>(kColumns - column + 1)});
  slot->column = column;
  slot->row = row;
  slot->length = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) slot->chars[i] = static_cast<uint8_t>(text[i]);
  WakeMainLoop();  // a key wait draws it now
}

void WithdrawCellText(int column, int row) {
  std::lock_guard guard(mailbox.lock);
  for (PostedText& p : mailbox.slots)
    if (p.column == column && p.row == row) p = PostedText{};
}

namespace {
std::atomic<void (*)()> beforePresent{nullptr};
}  // namespace

void SetBeforePresentHook(void (*hook)()) { beforePresent.store(hook); }

// The hook runs first, so posted texts land on top of what it draws, and outside the lock, so it
// may post texts itself. The slots are copied out and freed under the lock, which keeps posters
// waiting only briefly.
void DrawPostedText() {
  if (auto hook = beforePresent.load()) hook();
  std::array<PostedText, 4> taken;
  {
    std::lock_guard guard(mailbox.lock);
    taken = mailbox.slots;
    mailbox.slots.fill(PostedText{});
  }
  for (const PostedText& p : taken)
    for (int i = 0; i < p.length; ++i) CellAt(p.column - 1 + i, p.row - 1).ch = p.chars[static_cast<size_t>(i)];
}

}  // namespace console::platform
