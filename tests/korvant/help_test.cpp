#include "korvant/app/help.h"
#include "korvant/app/tickcells.h"

#include "console/platform/keyboard.h"
#include "korvant/engine/keyer/ticks.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

using HelpTest = RunBTest;

TEST_F(HelpTest, TextFitsItsSlotsAndKeepsItsMarkers) {
  for (std::string_view line : kHelpText) EXPECT_LE(line.size(), 70u) << line;
  EXPECT_EQ(kHelpText[0], "IMPORTANT!!! - be sure you have STACKS=8,256 in your CONFIG.SYS");
  EXPECT_EQ(kHelpText[1], "");
  EXPECT_EQ(kHelpText[2].substr(kHelpText[2].size() - 3), "\x18,\x19");
  EXPECT_EQ(kHelpText[20], "Command QRQnn sets CW-acceleriation speed for \"+\" marked parts");
  EXPECT_EQ(kHelpText[33], "(in LOC field)    -  scroll through LOC\xEFs  (if more than one in DB)");
  EXPECT_EQ(kHelpText[59], "+ (at line end)    -  write QSO + send F3");
  EXPECT_EQ(kHelpText[60], "");
  EXPECT_FALSE(kHelpText[61].empty());
}

// First and last help line shown on the viewer's rows 1 and 23 (screen rows
// 2 and 24, text from screen column 7).
std::string ShownLine(int row) {
  std::string s = hl::TextAt(7, 76, row + 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(HelpTest, PagesAndLinesMoveWithinTheText) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int firstLine;  // 1-based line on row 1
  };
  using K = std::vector<uint16_t>;
  const Case cases[] = {
      {"first page", K{}, 1},
      {"PgDn", K{key::PgDn}, 24},
      {"PgDn twice reaches the end", K{key::PgDn, key::PgDn}, 40},
      {"Down stops with line 62 on the last row", K{key::PgDn, key::PgDn, key::Down}, 40},
      {"Up from the top stays", K{key::Up}, 1},
      {"Down twice", K{key::Down, key::Down}, 3},
      {"PgUp from line 24", K{key::PgDn, key::PgUp}, 1},
      {"PgUp from line 40", K{key::PgDn, key::PgDn, key::PgUp}, 17},
      {"other keys do nothing", K{'x', key::F1, key::Enter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hl::Start();
    console::ResetDialogStack();
    for (uint16_t k : c.keys) hl::PushKey(k);
    // Without the closing Esc the viewer stops at the key wait, still open.
    EXPECT_THROW(ShowHelp(), hl::OutOfKeys);
    EXPECT_TRUE(tickCells.helpShown);
    EXPECT_EQ(ShownLine(1), kHelpText[c.firstLine - 1]);
    EXPECT_EQ(ShownLine(23), kHelpText[c.firstLine + 21]);
    console::CloseDialog();
  }
}

TEST_F(HelpTest, ColoursTitleAndRestoredScreen) {
  // Look at the open viewer: with no key it stops at its first key wait.
  EXPECT_THROW(ShowHelp(), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(36, 44, 1), " H E L P ");
  EXPECT_EQ(hl::AttrAt(36, 1), 11);              // title attribute
  EXPECT_EQ(hl::AttrAt(1, 1), 12);               // frame attribute
  EXPECT_EQ(hl::AttrAt(7, 2) & 0x0F, 14);  // line 1 starts with a letter
  EXPECT_EQ(hl::AttrAt(9, 4) & 0x0F, 11);  // line 3 starts with a blank
  console::CloseDialog();

  // A whole visit gives the screen back and clears the flag.
  OpenLogWindow();
  cp::ClearWindow();
  cp::WriteText("under the help");
  std::string before = hl::RowText(10);
  hl::PushKeys({key::PgDn, key::Esc});
  ShowHelp();
  EXPECT_FALSE(tickCells.helpShown);
  EXPECT_EQ(hl::RowText(10), before);
  EXPECT_EQ(cp::TextAttr() >> 4, 2);
}

}  // namespace
}  // namespace korvant::testing
