/*
 * Checks the text and colours of the status panel and of the message line. The tests set the
 * shared contest, keyer and statistics state, call the drawing function and read the result back
 * from the headless screen. StatusPanel draws the whole panel, while ShowSpeed renews its one
 * field afterwards.
 */
#include "korvant/app/statuspanel.h"
#include "korvant/state/contest.h"

#include "runb_fixture.h"

namespace korvant::testing {
namespace {

using StatusPanelTest = RunBTest;

TEST_F(StatusPanelTest, PanelShowsEverySetting) {
  // Given in lower case on purpose: the panel shows VHF26.
  contest.baseName = "vhf26";
  contest.ownCall = "QX9ZZ";
  contest.dbaseMode = DbaseMode::ON;
  stats.instantCheck = true;
  keyerSettings.qrqOffset = 8;
  keyingState.cqLoopOn = true;
  // Shown below as 3 sec., so the interval counts 20 to the second.
  keyingState.cqLoopInterval = 60;
  StatusPanel("COM2", "OPERATOR.SET");
  struct Item {
    int column, row;  // in the panel; screen column = column + 1
    const char* text;
  };
  // ON has a trailing blank to match the width of OFF, so switching in place leaves no stray
  // letter.
  const Item items[] = {
      {10, 2, "KORVANT ver 5.45"},
      {5, 4, "F I L E   -   VHF26"},     {33, 4, "CW TONE   -  500 Hz"},
      {5, 5, "C A L L   -   QX9ZZ"},     {33, 5, "S P E E D -  22 WPM"},
      {5, 6, "CW ACCEL. -   8 WPM"},     {33, 6, "CW ABBREV -  ON "},
      {5, 7, "CW PORT   -   COM2"},      {33, 7, "DBASE/CHK -  ON  / ON "},
      {5, 8, "S E T U P -   OPERATOR.SET"}, {33, 8, "F1 LOOP   -  ON 3 sec."},
  };
  for (const Item& item : items) {
    int width = static_cast<int>(std::string_view(item.text).size());
    EXPECT_EQ(hl::TextAt(item.column + 1, item.column + width, item.row), item.text);
  }
  EXPECT_EQ(hl::TextAt(3, 3, 1), "\xC9");   // the box from panel (2, 1)
  EXPECT_EQ(hl::TextAt(59, 59, 3), "\xBC");  // to (58, 3)
  EXPECT_EQ(hl::AttrAt(3, 1), 0x4F);
  EXPECT_EQ(hl::AttrAt(11, 2), 0x4B);
  EXPECT_EQ(hl::AttrAt(6, 4), 0x4F);
  EXPECT_EQ(hl::TextAt(62, 77, 23), "    Alt-H   HELP");
  EXPECT_EQ(hl::TextAt(62, 77, 24), "    Alt-X   QUIT");
  EXPECT_EQ(hl::AttrAt(62, 23), 0x3F);
  EXPECT_EQ(hl::TextAt(62, 69, 1), "  TIME -");
}

TEST_F(StatusPanelTest, OffValuesAndUpdatesInPlace) {
  keyerSettings.sidetoneOn = false;
  cwBuffer.cutNumbers = false;
  contest.dbaseMode = DbaseMode::OFF;
  StatusPanel("LPT1", "DEFAULT.SET");
  EXPECT_EQ(hl::TextAt(34, 51, 4), "CW TONE   -  OFF  ");
  EXPECT_EQ(hl::TextAt(34, 49, 6), "CW ABBREV -  OFF");
  EXPECT_EQ(hl::TextAt(34, 55, 7), "DBASE/CHK -  OFF / OFF");
  EXPECT_EQ(hl::TextAt(34, 49, 8), "F1 LOOP   -  OFF");

  keyerSettings.speedWpm = 34;
  // Takes no argument: the new speed is read from keyerSettings, so that must be set first.
  ShowSpeed();
  EXPECT_EQ(hl::TextAt(34, 52, 5), "S P E E D -  34 WPM");
  EXPECT_EQ(cp::screen.top, 9);  // back in the log window
}

TEST_F(StatusPanelTest, MessageLineIsCutAndUpperCased) {
  ShowMessageLine(19, "loaded");
  // The text starts at column 15 with one coloured blank on either side: LOADED fills 15 to 20, so
  // the colour runs from 14 to 21.
  EXPECT_EQ(hl::TextAt(13, 22, 19), "  LOADED  ");
  EXPECT_EQ(hl::AttrAt(14, 19), 0x5F);
  EXPECT_EQ(hl::AttrAt(21, 19), 0x5F);   // column 15 + 6
  EXPECT_EQ(hl::AttrAt(22, 19), 0x07);

  // Of the 40 characters 35 are kept, in columns 15 to 49, and the closing blank at 50 is still
  // coloured.
  std::string longText(40, 'x');
  ShowMessageLine(20, longText);
  EXPECT_EQ(hl::TextAt(15, 49, 20), std::string(35, 'X'));
  EXPECT_EQ(hl::TextAt(50, 51, 20), "  ");
  EXPECT_EQ(hl::AttrAt(50, 20), 0x5F);
  EXPECT_EQ(hl::AttrAt(51, 20), 0x07);
  // The bar's 0x5F must not stay current, or later text would be written in it.
  EXPECT_EQ(cp::TextAttr(), 0x2F);
}

}  // namespace
}  // namespace korvant::testing
