#include "console/namelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/dialog.h"
#include "console/platform/headless.h"
#include "console/platform/screen.h"
#include "tests/scratch_dir.h"

namespace console {
namespace {

namespace cp = platform;
namespace hl = platform::headless;

// The two lists the programs show: the logger's contests by name alone,
// the converter's files whole with "." and ".." among the entries.
constexpr NameListFrame kContests{5, 3, 73, " ARCHIVED CONTEST FILES ", 11, 10, true};
constexpr NameListFrame kFiles{5, 4, 77, " ARCHIVED FILES ", 11, 10, false};

class NameListTest : public testing::Test {
 protected:
  testsupport::ScratchDir dir;  // the free space is that of the current directory
  void SetUp() override {
    hl::Start();
    ResetDialogStack();
    cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  }
  void TearDown() override { ResetDialogStack(); }

  // "C101.PAR", "C102.PAR", ...
  static std::vector<std::string> Contests(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("C" + std::to_string(100 + i) + ".PAR");
    return names;
  }
  // The name in cell k (0..4) of a dialog row of a list framed at x1.
  static std::string Cell(const NameListFrame& f, int k, int dialogRow) {
    int x = f.x1 + 1 + 14 * k + 2;
    std::string text = hl::TextAt(x, std::min(x + 12, f.x2 - 1), f.y1 + dialogRow);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Every name on the screen, in list order.
  static std::vector<std::string> Shown(const NameListFrame& f, int rows) {
    std::vector<std::string> names;
    for (int r = 1; r <= rows; ++r)
      for (int k = 0; k < 5; ++k)
        if (std::string c = Cell(f, k, r); !c.empty()) names.push_back(c);
    return names;
  }
};

TEST_F(NameListTest, TheDialogFollowsTheNumberOfEntries) {
  struct Case {
    int names;
    int rows;  // rows of names; the free space has the row below
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{5, 1}, Case{6, 2}, Case{12, 3}, Case{55, 11}, Case{200, 11}}) {
    ResetDialogStack();
    cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
    cp::ClearWindow();
    for (int i = 0; i < (c.names + 54) / 55 - 1; ++i) hl::PushKey('x');
    EXPECT_EQ(ShowNameList(kContests, Contests(c.names)), 3 + c.rows + 3) << c.names;
    EXPECT_EQ(hl::KeysLeft(), 0u) << c.names;
    EXPECT_EQ(hl::TextAt(5, 5, 3), "\xC9") << c.names;
    EXPECT_EQ(hl::TextAt(5, 5, 3 + c.rows + 2), "\xC8") << c.names;
    EXPECT_EQ(hl::TextAt(15, 22, 4 + c.rows), " kB free") << c.names;
    EXPECT_EQ(hl::AttrAt(7, 4 + c.rows), 12) << "frame attribute + 2";
  }
  EXPECT_NE(hl::RowText(3).find(" ARCHIVED CONTEST FILES "), std::string::npos);
}

// A page holds 55 names: the 56th begins the next page after a key, so that
// no name ever lands on the free-space row.
TEST_F(NameListTest, PagesOfElevenRows) {
  struct Case {
    int names;
    int keys;      // pages - 1
    int lastPage;  // names on the page left on screen
  };
  for (Case c : {Case{55, 0, 55}, Case{56, 1, 1}, Case{59, 1, 4}, Case{60, 1, 5}, Case{61, 1, 6}, Case{110, 1, 55},
                 Case{111, 2, 1}}) {
    ResetDialogStack();
    cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
    for (int i = 0; i < c.keys + 1; ++i) hl::PushKey('x');  // one more than the pages need
    std::vector<std::string> names = Contests(c.names);
    EXPECT_EQ(ShowNameList(kContests, names), 3 + 11 + 3) << c.names;
    EXPECT_EQ(hl::KeysLeft(), 1u) << c.names << ": the last page waits for nobody";
    std::vector<std::string> expected;
    for (int i = c.names - c.lastPage; i < c.names; ++i) expected.push_back(names[static_cast<size_t>(i)].substr(0, 4));
    EXPECT_EQ(Shown(kContests, 11), expected) << c.names;
    EXPECT_EQ(hl::TextAt(15, 22, 15), " kB free") << c.names;
    EXPECT_EQ(hl::TextAt(23, 72, 15), std::string(50, ' ')) << c.names << ": nothing beside the free space";
    while (hl::KeysLeft() > 0) ReadKeyCode();
  }
}

// The converter counts "." and "..", lists neither, and shows the names
// with their extension; a long name keeps a blank before its neighbour.
TEST_F(NameListTest, DotEntriesCountButAreNotListed) {
  std::vector<std::string> entries = {".", "..", "MYLOG.144", ".HIDDEN", "EU_CTY.DAT", "AVERYLONGNAME.TXT"};
  EXPECT_EQ(ShowNameList(kFiles, entries), 4 + 2 + 3);
  EXPECT_NE(hl::RowText(4).find(" ARCHIVED FILES "), std::string::npos);
  EXPECT_EQ(Shown(kFiles, 2), (std::vector<std::string>{"MYLOG.144", "EU_CTY.DAT", "AVERYLONGNAME"}));
  EXPECT_EQ(hl::TextAt(8 + 14 * 2 + 13, 8 + 14 * 2 + 13, 5), " ");
  EXPECT_EQ(hl::AttrAt(8, 5), 14);
  EXPECT_EQ(hl::TextAt(15, 22, 7), " kB free");

  ResetDialogStack();
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  ShowNameList(kContests, {"EVHF.PAR", ".X.PAR", "CONTEST1.PAR"});
  EXPECT_EQ(Shown(kContests, 1), (std::vector<std::string>{"EVHF", "CONTEST1"}));
}

}  // namespace
}  // namespace console
