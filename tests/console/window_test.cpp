/*
 * Checks window-relative text output, frames, cell buffers and saved window states against the
 * cells of a headless screen. Each test sets a window with cp::SetWindow, calls the function under
 * test, and then reads back through hl::TextAt and hl::AttrAt, which take 1-based screen
 * coordinates, not window ones. The window, cursor, text attribute and cells live in the global
 * cp::screen state, so results depend on the order of calls. Where a test must prove that nothing
 * else was touched, it takes a Snapshot first and counts the differing cells afterwards.
 */
#include "console/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/headless.h"
#include "console/platform/screen.h"

namespace console {
namespace {

namespace cp = platform;
namespace hl = platform::headless;

// Restarts the headless screen before each test, because the window, cursor and cells are global
// and would otherwise carry over from the test before.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override { hl::Start(); }
};

// Every cell of the screen, to see what an operation changed.
std::vector<cp::Cell> Snapshot() { return {cp::screen.cells.begin(), cp::screen.cells.end()}; }

// Counts cells whose character or attribute differs from the snapshot. A cell rewritten with the
// same content does not count, so a test has to write with an attribute that differs from what is
// there.
int ChangedCells(const std::vector<cp::Cell>& before) {
  int n = 0;
  for (size_t i = 0; i < before.size(); ++i) n += before[i] != cp::screen.cells[i];
  return n;
}

// One PutText call and the number of cells it may change. The corners are screen positions, while
// column and row count from 1 inside that window.
struct RunCase {
  const char* what;
  int x1, y1, x2, y2;  // window, 1-based screen corners
  int column, row;
  std::string text;
  int expectCells;
};

// Clipping differs by side: text running over the right edge is cut, but a start left of column 1
// drops the whole text. From column -3 the tail of "ABCDEF" would reach columns 1 and 2, yet 0
// cells may change. In the 21 by 4 window, column 21 of row 4 is the last cell, so one character
// of three survives.
TEST_F(WindowTest, PutTextClipsAtTheWindowAndNeverMovesTheCursor) {
  const RunCase cases[] = {
      {"30 characters at column 70 of 80", 1, 1, 80, 25, 70, 3, std::string(30, 'X'), 11},
      {"column 0", 1, 1, 80, 25, 0, 3, "ABC", 0},
      {"row 0", 1, 1, 80, 25, 5, 0, "ABC", 0},
      {"row below the window", 10, 5, 30, 8, 1, 5, "ABC", 0},
      {"column right of the window", 10, 5, 30, 8, 22, 1, "ABC", 0},
      {"last column of a small window", 10, 5, 30, 8, 21, 4, "ABC", 1},
      {"empty text", 1, 1, 80, 25, 1, 1, "", 0},
      {"negative column", 1, 1, 80, 25, -3, 1, "ABCDEF", 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    hl::Start();
    cp::SetWindow(c.x1, c.y1, c.x2, c.y2);
    cp::GotoXY(2, 2);
    cp::SetTextAttr(0x1E);
    // Taken after the window, cursor and attribute are set, so that the count covers PutText
    // alone.
    auto before = Snapshot();
    PutText(c.column, c.row, c.text, 0x4F);
    EXPECT_EQ(ChangedCells(before), c.expectCells);
    EXPECT_EQ(cp::WhereX(), 2);
    EXPECT_EQ(cp::WhereY(), 2);
    // The attribute passed to PutText must not leak into the current one, which later output uses.
    EXPECT_EQ(cp::TextAttr(), 0x1E);
  }
  // The cut run of the first case: columns 70-80 of row 3 and nothing wraps.
  hl::Start();
  PutText(70, 3, std::string(30, 'X'), 0x4F);
  EXPECT_EQ(hl::TextAt(69, 80, 3), " XXXXXXXXXXX");
  EXPECT_EQ(hl::RowText(4), std::string(80, ' '));
  EXPECT_EQ(hl::AttrAt(80, 3), 0x4F);
}

TEST_F(WindowTest, PutCharRunIsRelativeToTheWindowAndCutAtItsEdge) {
  cp::SetWindow(11, 6, 20, 10);
  // Column 8 of a 10-column window leaves room for 3 of the 10 characters.
  PutCharRun(8, 2, 10, '#', 0x21);
  EXPECT_EQ(hl::TextAt(17, 21, 7), " ### ");  // screen columns 18-20, the window's last
  EXPECT_EQ(hl::AttrAt(18, 7), 0x21);
  auto before = Snapshot();
  PutCharRun(1, 1, 0, '#', 0x21);
  EXPECT_EQ(ChangedCells(before), 0);
}

// A title is cut to 63 characters and to the width between the corners, then centred there with
// the left share rounded down. For columns 54 to 79 the inside is 24 wide, so 12 characters leave
// 6 on each side and the title starts at 54 + 1 + 6 = 61. "ABC" in 8 inside columns leaves 5: 2 go
// left, 3 right.
TEST_F(WindowTest, FrameTitlesAreCutAndCentred) {
  struct Case {
    const char* what;
    int x1, x2;
    std::string title;
    int titleStart;  // screen column, 0 = no title cells
    std::string shown;
  };
  const Case cases[] = {
      {"example: 26 columns, 12-character title", 54, 79, " MACRO HELP ", 61, " MACRO HELP "},
      {"70 characters on 20 columns", 1, 20, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                                                 std::string(44, 'z'),
       2, "ABCDEFGHIJKLMNOPQR"},
      {"only the first 63 characters count", 1, 80, std::string(63, 'a') + "BBBBBBB", 9,
       std::string(63, 'a')},
      {"odd space left over goes right", 1, 10, "ABC", 4, "ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::Start();
    cp::SetWindow(c.x1, 3, c.x2, 8);
    DrawWindowFrame(c.title, DoubleLineFrame, 0x4F, 0x4E);
    int end = c.titleStart + static_cast<int>(c.shown.size()) - 1;
    EXPECT_EQ(hl::TextAt(c.titleStart, end, 3), c.shown);
    EXPECT_EQ(hl::AttrAt(c.titleStart, 3), 0x4F);
    EXPECT_EQ(hl::AttrAt(end, 3), 0x4F);
    // The cell before the title still has the frame's attribute; for the full-width title that
    // cell is the corner itself.
    EXPECT_EQ(hl::AttrAt(c.titleStart - 1, 3), 0x4E);
    EXPECT_EQ(hl::TextAt(c.x1, c.x1, 3), "\xC9");
    EXPECT_EQ(hl::TextAt(c.x2, c.x2, 3), "\xBB");
  }
}

TEST_F(WindowTest, FrameWithoutTitleAndWideningBackOverIt) {
  cp::SetWindow(5, 4, 14, 8);
  cp::GotoXY(3, 2);
  cp::SetTextAttr(0x17);
  PutText(2, 2, "inside", 0x17);
  WindowState before{};
  SaveWindowState(before);

  DrawWindowFrame("", SingleLineFrame, 0x70, 0x1F);
  EXPECT_EQ(hl::TextAt(5, 14, 4), "\xDA" + std::string(8, '\xC4') + "\xBF");
  EXPECT_EQ(hl::TextAt(5, 14, 5), "\xB3" "inside  \xB3");  // the inside is not cleared
  EXPECT_EQ(hl::TextAt(5, 14, 8), "\xC0" + std::string(8, '\xC4') + "\xD9");
  EXPECT_EQ(hl::AttrAt(9, 4), 0x1F);
  // cp::screen holds 0-based corners. The window 5,4 to 14,8 is stored as 4,3 to 13,7, and the
  // frame moves each side in by one.
  EXPECT_EQ(cp::screen.left, 5);
  EXPECT_EQ(cp::screen.top, 4);
  EXPECT_EQ(cp::screen.right, 12);
  EXPECT_EQ(cp::screen.bottom, 6);

  // Undoes the shrinking by moving each side out by one, so it belongs after a DrawWindowFrame on
  // the same window.
  WidenWindowOverFrame();
  WindowState after{};
  SaveWindowState(after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(hl::TextAt(5, 5, 4), "\xDA");  // the frame stays on the screen
}

TEST_F(WindowTest, CellBufferRoundTripRestoresEveryCell) {
  cp::SetWindow(3, 2, 12, 6);
  EXPECT_EQ(WindowCellBytes(), 10 * 5 * 2);
  for (int row = 1; row <= 5; ++row) PutText(1, row, "0123456789", static_cast<uint8_t>(row));
  auto before = Snapshot();
  // The buffer holds character and attribute in turn, row by row. With 10 columns a row takes 20
  // bytes, which puts the second row at index 20.
  std::vector<uint8_t> cells(WindowCellBytes());
  ReadWindowCells(cells);
  EXPECT_EQ(cells[0], '0');
  EXPECT_EQ(cells[1], 1);
  EXPECT_EQ(cells[20], '0');  // the second row follows without a gap
  EXPECT_EQ(cells[21], 2);

  FillWindowCells('.', 0x70);
  cp::SetWindow(1, 1, 80, 25);
  EXPECT_EQ(hl::TextAt(2, 13, 2), " .......... ");
  // The buffer carries no position, so the window has to be the same again for the cells to land
  // where they were read.
  cp::SetWindow(3, 2, 12, 6);
  WriteWindowCells(cells);
  EXPECT_EQ(ChangedCells(before), 0);
}

TEST_F(WindowTest, ToggleCellAttributeTwiceRestoresTheCell) {
  cp::SetWindow(11, 11, 30, 15);
  PutText(4, 2, "Q", 0x1F);
  // The mask is combined by exclusive or: 0x1F with 0x40 gives 0x5F, and a second call gives 0x1F
  // again. The cursor is left on the toggled cell.
  ToggleCellAttribute(4, 2, 0x40);
  EXPECT_EQ(hl::AttrAt(14, 12), 0x5F);
  EXPECT_EQ(hl::TextAt(14, 14, 12), "Q");
  EXPECT_EQ(cp::WhereX(), 4);
  EXPECT_EQ(cp::WhereY(), 2);
  ToggleCellAttribute(4, 2, 0x40);
  EXPECT_EQ(hl::AttrAt(14, 12), 0x1F);

  auto before = Snapshot();
  ToggleCellAttribute(21, 1, 0x40);  // outside: the cell under the old cursor stays
  EXPECT_EQ(ChangedCells(before), 0);
}

// The saved corners are 0-based screen positions, but the cursor is 1-based within the window.
// Cursor 7,3 in a window starting at 21,6 is therefore screen column 27, row 8, where the final
// '!' must appear.
TEST_F(WindowTest, RestoreWindowStateSetsCornersCursorAndAttributeWithoutClearing) {
  cp::SetWindow(21, 6, 60, 20);
  cp::GotoXY(7, 3);
  cp::SetTextAttr(0x2E);
  WindowState state{};
  SaveWindowState(state);
  EXPECT_EQ(state.left, 20);
  EXPECT_EQ(state.top, 5);
  EXPECT_EQ(state.right, 59);
  EXPECT_EQ(state.bottom, 19);
  EXPECT_EQ(state.cursorX, 7);
  EXPECT_EQ(state.cursorY, 3);
  EXPECT_EQ(state.textAttr, 0x2E);

  cp::SetWindow(1, 1, 80, 25);
  cp::SetTextAttr(0x07);
  cp::WriteText("keep");
  auto before = Snapshot();
  RestoreWindowState(state);
  EXPECT_EQ(ChangedCells(before), 0);
  cp::WriteChar('!');
  EXPECT_EQ(hl::TextAt(27, 27, 8), "!");
  EXPECT_EQ(hl::AttrAt(27, 8), 0x2E);
}

TEST_F(WindowTest, CursorStaysInsideAWindowThatAFrameShrinks) {
  // A cursor on the window's last cell would lie outside the inside; output
  // there must stay on the screen and inside the frame.
  cp::SetWindow(71, 21, 80, 25);
  cp::GotoXY(10, 5);
  // The frame cuts the 10 by 5 window to an inside of 8 by 3, so the cursor at 10,5 has to be
  // pulled in or the '*' would overwrite the corner at 80,25.
  DrawWindowFrame("", SingleLineFrame, 0x07, 0x07);
  EXPECT_LE(cp::WhereX(), 8);
  EXPECT_LE(cp::WhereY(), 3);
  cp::WriteChar('*');
  EXPECT_EQ(hl::TextAt(80, 80, 25), "\xD9");
}

}  // namespace
}  // namespace console
