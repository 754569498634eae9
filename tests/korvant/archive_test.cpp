#include "korvant/output/archive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace files = console::platform::files;
using console::platform::headless::KeysLeft;
using console::platform::headless::PushKey;
using console::platform::headless::TextAt;

class ArchiveTest : public RunTest {
 protected:
  static void MakeContests(int n) {
    for (int i = 1; i <= n; ++i) files::Replace("C" + std::to_string(100 + i) + ".PAR", "");
  }
  static std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += console::platform::headless::RowText(r) + "\n";
    return s;
  }
};

TEST_F(ArchiveTest, RowsFollowTheNumberOfContests) {
  struct Case {
    int files;
    int rows;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{5, 1}, Case{12, 3}, Case{55, 11}}) {
    // Each case in a directory and a logger of its own.
    testsupport::ScratchDir caseDir;
    ResetLoggerState();
    MakeContests(c.files);
    files::Replace("NOTES.TXT", "");
    console::platform::SetWindow(1, 1, 80, 25);
    EXPECT_EQ(ShowArchivedFiles(5, 3, 73, "*.PAR", 11, 10), 3 + c.rows + 3) << c.files;
    // The frame's bottom edge lies below the free-space row.
    EXPECT_EQ(TextAt(5, 5, 3 + c.rows + 2), "\xC8") << c.files;
    EXPECT_NE(TextAt(7, 30, 4 + c.rows).find(" kB free"), std::string::npos) << c.files;
    console::CloseDialog();
  }
}

TEST_F(ArchiveTest, NamesWithoutExtensionFiveToARow) {
  MakeContests(7);
  console::platform::SetWindow(1, 1, 80, 25);
  ShowArchivedFiles(5, 3, 73, "*.PAR", 11, 10);
  std::string s = Screen();
  for (int i = 101; i <= 107; ++i) EXPECT_NE(s.find("C" + std::to_string(i)), std::string::npos) << i;
  EXPECT_EQ(s.find(".PAR"), std::string::npos);
  // Names sit at dialog columns 3, 17, 31, ...: screen column 8 + 14c.
  std::string row1 = TextAt(8, 72, 4), row2 = TextAt(8, 20, 5);
  EXPECT_EQ(row1[0], 'C');
  EXPECT_EQ(row1[14], 'C');
  EXPECT_EQ(row1[56], 'C');
  EXPECT_EQ(row2[0], 'C');
  EXPECT_EQ(console::platform::headless::AttrAt(8, 4), 14);
}

TEST_F(ArchiveTest, SixtyNamesFillOnePageWithoutWaiting) {
  MakeContests(60);
  console::platform::SetWindow(1, 1, 80, 25);
  PushKey('x');
  EXPECT_EQ(ShowArchivedFiles(5, 3, 73, "*.PAR", 11, 10), 3 + 11 + 3);
  EXPECT_EQ(KeysLeft(), 1u);
  auto names = [](int x1, int row) {
    std::string t = TextAt(x1, 72, row);
    return std::count(t.begin(), t.end(), 'C');
  };
  int onRows1To11 = 0;
  for (int r = 4; r <= 14; ++r) onRows1To11 += static_cast<int>(names(6, r));
  EXPECT_EQ(onRows1To11, 55);
  // Row 12 shares its start with the free-space line, which covers the
  // first two of its five names; three stay whole beside it.
  EXPECT_EQ(names(23, 15), 3);
}

TEST_F(ArchiveTest, A61stNameStartsASecondPageAfterAKey) {
  MakeContests(61);
  console::platform::SetWindow(1, 1, 80, 25);
  PushKey('x');
  EXPECT_EQ(ShowArchivedFiles(5, 3, 73, "*.PAR", 11, 10), 3 + 11 + 3);
  EXPECT_EQ(KeysLeft(), 0u);
  // Only the 61st name is left on the second page.
  std::string inside;
  for (int r = 4; r <= 14; ++r) inside += TextAt(6, 72, r);
  int names = 0;
  for (size_t p = inside.find('C'); p != std::string::npos; p = inside.find('C', p + 1)) ++names;
  EXPECT_EQ(names, 1);
}

}  // namespace
}  // namespace korvant::testing
