#include "korvant/app/dupecheck.h"

#include <gtest/gtest.h>

#include "korvant/app/editfield.h"
#include "korvant/state/dupes.h"
#include "korvant/state/qsotable.h"

#include "run_fixture.h"

namespace korvant::testing {
namespace {

using console::platform::headless::AttrAt;
using console::platform::headless::TextAt;

class DupesTest : public RunTest {
 protected:
  // Row r of the CheckWindow (screen rows 19..25), its first n columns.
  static std::string CheckRow(int r, int n = 61) { return TextAt(1, n, 18 + r); }
};

TEST_F(DupesTest, CallKeyDecidesWhatIsADuplicate) {
  struct Case {
    const char* logged;
    const char* typed;
    bool dupe;
  };
  const Case cases[] = {
      {"DL1ABC", "DL1ABC", true},
      {"DL1ABC", "DL1ABC/P", true},    // a portable suffix is cut
      {"DL1ABC/M", "DL1ABC", true},
      {"DL1ABC", "PA/DL1ABC", false},  // a short prefix is joined, not dropped
      {"PA/DL1ABC", "PA/DL1ABC", true},
      {"DL1ABC", "DL1AB", false},
  };
  for (const Case& c : cases) {
    CreateRecordTable(capacity_);
    AddLogged(c.logged, "JO62QM", 100);
    EXPECT_EQ(DuplicateCheck(c.typed, true), c.dupe) << c.logged << " / " << c.typed;
  }
}

// The rules alone, on a table of five: 1 and 4 contain the call, 3 and 5
// are the same station.
TEST_F(DupesTest, FindDuplicatesAndFindMatchesOnTheTable) {
  AddLogged("DL1ABCD", "JO62QM", 100);
  AddLogged("OK1AA", "JN79AA", 100);
  AddLogged("DL1ABC/P", "JO62AB", 100);
  AddLogged("XDL1ABC", "JO70AA", 100);
  AddLogged("DL1ABC", "JO62QM", 100);
  auto dupes = [](const std::string& call) {
    std::vector<std::pair<int, bool>> out;
    for (const DupeMatch& m : FindDuplicates(call)) out.emplace_back(m.number, m.duplicate);
    return out;
  };
  using List = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(dupes("DL1ABC"), (List{{1, false}, {3, true}, {5, true}}));  // 4 comes after a duplicate
  EXPECT_EQ(dupes("DL1ABC/M"), (List{{3, true}, {5, true}}));           // contained nowhere, same station twice
  EXPECT_EQ(dupes("PA/DL1ABC"), List{});
  EXPECT_EQ(dupes(""), List{});
  EXPECT_EQ(FindMatches("ABC", false), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(FindMatches("JO62", true), (std::vector<int>{1, 3, 5}));
  // Editing QSO 3: only 1 and 2 come before it; the matches skip it alone.
  qsoTable.currentNumber = 3;
  EXPECT_EQ(dupes("DL1ABC"), (List{{1, false}}));
  EXPECT_EQ(FindMatches("JO62", true), (std::vector<int>{1, 5}));
}

TEST_F(DupesTest, ListsTheDuplicateInRedAndPartialMatchesBeforeIt) {
  AddLogged("DL1ABCD", "JO62QM", 100);  // contains DL1ABC: a partial match
  AddLogged("DL1ABC", "JO62QM", 200);
  AddLogged("XDL1ABC", "JO62QM", 300);  // after the duplicate: not listed
  logWindow.entryRow = 4;
  EXPECT_TRUE(DuplicateCheck("DL1ABC", true));
  EXPECT_EQ(CheckRow(1, 53), "    1 06-06-26  1200 DL1ABCD 59  001 JO62QM SSB 100  ");
  EXPECT_EQ(CheckRow(2, 52), "    2 06-06-26  1200 DL1ABC 59  001 JO62QM SSB 200  ");
  EXPECT_EQ(AttrAt(2, 20), 0x1C);
  EXPECT_EQ(AttrAt(2, 19), 0x1F);
  EXPECT_EQ(CheckRow(3, 20), std::string(20, ' '));
  // The call on the entry line in red, filled with blocks to column 20.
  EXPECT_EQ(LineAt(4, 8, 13), "DL1ABC" + std::string(7, '\xDB'));
  EXPECT_EQ(AttrAt(9, 13), 0x2C);
}

TEST_F(DupesTest, OnlyQsosBeforeTheEditedOneCount) {
  AddLogged("OK1AA", "JO62QM", 100);
  AddLogged("DL1ABC", "JO62QM", 100);
  AddLogged("DL1ABC", "JO62QM", 100);
  qsoTable.currentNumber = 2;  // editing the first DL1ABC
  EXPECT_FALSE(DuplicateCheck("DL1ABC", true));
  qsoTable.currentNumber = 3;
  EXPECT_TRUE(DuplicateCheck("DL1ABC", true));
}

TEST_F(DupesTest, AnEmptyCallOnlyClearsTheCheckWindow) {
  AddLogged("OK1AA", "JO62QM", 100);
  console::platform::CellAt(5, 20).ch = 'Z';
  EXPECT_FALSE(DuplicateCheck("", true));
  EXPECT_EQ(CheckRow(2), std::string(61, ' '));
  EXPECT_EQ(AttrAt(6, 21), 0x1F);
}

TEST_F(DupesTest, InstantCallCheckShowsAtMostFourColumnsOfSeven) {
  for (int i = 0; i < 29; ++i) AddLogged("DL" + std::to_string(10 + i) + "Q", "JO62QM", 1);
  stats.instantCheck = true;
  InstantCallCheck("DL");
  EXPECT_EQ(TextAt(3, 7, 19), "DL10Q");
  EXPECT_EQ(TextAt(3, 7, 25), "DL16Q");
  EXPECT_EQ(TextAt(17, 21, 19), "DL17Q");
  EXPECT_EQ(TextAt(45, 49, 25), "DL37Q");  // the 28th
  std::string all;
  for (int r = 19; r <= 25; ++r) all += TextAt(1, 61, r);
  EXPECT_EQ(all.find("DL38Q"), std::string::npos);
}

TEST_F(DupesTest, InstantChecksNeedTheSwitchAndEnoughText) {
  AddLogged("DL1ABC", "JO62QM", 1);
  AddLogged("OK1AA", "JN79AA", 1);
  InstantCallCheck("DL");  // switch off
  EXPECT_EQ(TextAt(3, 8, 19), "      ");
  stats.instantCheck = true;
  InstantCallCheck("D");  // too short
  EXPECT_EQ(TextAt(3, 8, 19), "      ");
  InstantLocatorCheck("JO");  // too short for the locator
  EXPECT_EQ(TextAt(3, 8, 19), "      ");
  InstantLocatorCheck("JN7");  // begins with
  EXPECT_EQ(TextAt(3, 7, 19), "OK1AA");
  InstantLocatorCheck("79A");  // inside is no match
  EXPECT_EQ(TextAt(3, 7, 19), "     ");
}

}  // namespace
}  // namespace korvant::testing
