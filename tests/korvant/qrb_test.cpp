/*
 * Checks the distance and bearing from the own station to a locator, both in the status line and
 * in the pop-up tool with its own input field. The tests put the cursor in a log window, run the
 * function and read characters, colours and window limits back from the headless screen. Own
 * position, screen and key queue are global, so the fixture sets them up anew for each test.
 */
#include "korvant/app/qrb.h"

#include <gtest/gtest.h>

#include "console/dialog.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "korvant/data/locator.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"

namespace korvant {
namespace {

namespace cp = console::platform;
namespace key = cp::key;
namespace hl = cp::headless;

// The own position is derived from the own locator, and the two have to be set together. The
// dialog stack is reset because tests that run out of keys leave the tool open.
struct QrbTest : ::testing::Test {
  void SetUp() override {
    hl::Start();
    console::ResetDialogStack();
    contest.ownLocator = "JO59JX";
    contest.ownPosition = LocatorToPosition("JO59JX");
  }
  // The log window as the entry editors leave it.
  void InLogWindow(int x, int y) {
    // Window corners are given counting from 1 while the screen stores them from 0, so the tests
    // expect 1, 9, 59 and 16. The cursor position counts within the window.
    cp::SetWindow(2, 10, 60, 17);
    cp::SetTextAttr(0x2F);
    cp::GotoXY(x, y);
  }
};

TEST_F(QrbTest, StatusLineShowsDistanceAndBearing) {
  struct Case {
    const char* locator;
    std::string line;
  };
  // A five-character locator and one in small letters are both refused here; the tool's input
  // field, in contrast, turns small letters into capitals.
  const Case cases[] = {
      {"JN58RD", " QRB = 1317 km     AZIM = 177.8\xF8"},
      {"JO59JX", " QRB = 0 km     AZIM =   0.0\xF8"},
      {"FF44AA", " QRB = 13023 km     AZIM = 244.5\xF8"},
      {"JN58R", " ERROR IN LOC"},
      {"jn58rd", " ERROR IN LOC"},
  };
  for (const Case& c : cases) {
    // The whole screen goes back to colour 07 for each case, so the colour left by the case before
    // cannot pass for this one's.
    cp::SetWindow(1, 1, 80, 25);
    cp::SetTextAttr(0x07);
    cp::ClearWindow();
    InLogWindow(40, 3);
    ShowQrbStatus(c.locator);
    // The text is filled with blanks to 34 columns, 2 to 35; the 13 characters of the error text
    // get 21.
    std::string expected = c.line + std::string(34 - c.line.size(), ' ');
    EXPECT_EQ(hl::TextAt(2, 35, 25), expected) << c.locator;
    EXPECT_EQ(hl::AttrAt(2, 25), 0x6F);
    EXPECT_EQ(hl::AttrAt(35, 25), 0x6F);
    EXPECT_EQ(hl::AttrAt(36, 25), 0x07) << "nothing beyond column 35";
    EXPECT_EQ(hl::AttrAt(1, 25), 0x07);
    // Back in the log window, cursor where it was.
    EXPECT_EQ(cp::screen.left, 1);
    EXPECT_EQ(cp::screen.top, 9);
    EXPECT_EQ(cp::screen.right, 59);
    EXPECT_EQ(cp::screen.bottom, 16);
    EXPECT_EQ(cp::WhereX(), 40);
    EXPECT_EQ(cp::WhereY(), 3);
    EXPECT_EQ(cp::TextAttr(), 0x2F);
  }
}

// The tool's inside starts at screen column 49, row 3; values at its column 17.
std::string ValueRow(int row) { return hl::TextAt(65, 76, 2 + row); }

TEST_F(QrbTest, ToolAsksUntilTheLocatorIsValidAndShowsTheResult) {
  InLogWindow(8, 1);
  // An invalid locator is edited again, its text kept (the cursor back on
  // its first character).
  hl::PushText("jn58r");
  // Five steps to the right pass the kept text, and the d becomes its sixth character.
  hl::PushKeys({key::Enter, key::Right, key::Right, key::Right, key::Right, key::Right, 'd', key::Enter});
  EXPECT_THROW(QrbTool(), hl::OutOfKeys) << "the tool waits for a key after the result";
  EXPECT_EQ(hl::TextAt(48, 77, 2).substr(0, 1), "\xC9");
  EXPECT_NE(hl::TextAt(48, 77, 2).find(" from JO59JX "), std::string::npos);
  EXPECT_EQ(hl::TextAt(52, 62, 3), "To LOC    -");
  EXPECT_EQ(hl::TextAt(52, 62, 7), "Longitude -");
  EXPECT_EQ(ValueRow(1).substr(0, 7), "JN58RD ");
  EXPECT_EQ(ValueRow(2).substr(0, 8), "1317    ");
  // The tool rounds the bearing to whole degrees: 177.8 in the status line is 178 here.
  EXPECT_EQ(ValueRow(3).substr(0, 7), "178\xF8   ");
  EXPECT_EQ(ValueRow(4).substr(0, 9), "48.1\xF8 N  ");
  // The position is the middle of the small square: 10 degrees plus 87.5 minutes is 11.46, shown
  // as 11.5. Its western edge would show 11.4.
  EXPECT_EQ(ValueRow(5).substr(0, 9), "11.5\xF8 E  ");
  EXPECT_EQ(hl::AttrAt(60, 4) >> 4, 5) << "background colour 5 inside";
}

// The F typed after the first result is not lost: it becomes the first letter of the new locator.
// South and west appear as letters, not as negative numbers.
TEST_F(QrbTest, KeyAfterAResultStartsTheNextLocator) {
  InLogWindow(8, 1);
  hl::PushText("JN58RD");
  hl::PushKey(key::Enter);
  hl::PushText("FF44AA");
  hl::PushKey(key::Enter);
  EXPECT_THROW(QrbTool(), hl::OutOfKeys);
  EXPECT_EQ(ValueRow(1).substr(0, 7), "FF44AA ");
  EXPECT_EQ(ValueRow(2).substr(0, 9), "13023    ");
  EXPECT_EQ(ValueRow(3).substr(0, 7), "245\xF8   ");
  EXPECT_EQ(ValueRow(4).substr(0, 9), "36.0\xF8 S  ");
  EXPECT_EQ(ValueRow(5).substr(0, 9), "72.0\xF8 W  ");
}

TEST_F(QrbTest, EscClosesTheToolAndGivesTheScreenBack) {
  InLogWindow(8, 1);
  // A copy of all cells, taken before the tool draws over them.
  auto before = cp::screen.cells;
  hl::PushText("JN58RD");
  hl::PushKeys({key::Enter, key::Esc});
  QrbTool();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_TRUE(cp::screen.cells == before) << "closing gives back the cells under the tool";
  EXPECT_EQ(cp::TextAttr() >> 4, 2);
  EXPECT_EQ(cp::screen.left, 1);
  EXPECT_EQ(cp::screen.top, 9);
}

}  // namespace
}  // namespace korvant
