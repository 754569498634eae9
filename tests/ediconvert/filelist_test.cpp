#include "ediconvert/filelist.h"

#include <gtest/gtest.h>

#include <set>

#include "console/platform/keyboard.h"
#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;
namespace headless = console::platform::headless;

// The names on one screen row of the list (inside columns start at 6).
std::set<std::string> NamesOnRow(int row) {
  std::set<std::string> names;
  for (int k = 0; k < 5; ++k) {
    std::string cell = headless::TextAt(8 + 14 * k, 8 + 14 * k + 12, row);
    cell.erase(cell.find_last_not_of(' ') + 1);
    if (!cell.empty()) names.insert(cell);
  }
  return names;
}

// Three files with "." and ".." make five entries: one row of names and the
// free space on the row below.
TEST_F(EdiTest, ThreeFilesMakeAOneRowList) {
  WriteFile("MYLOG.144", "");
  WriteFile("EU_CTY.DAT", "");
  WriteFile("HEADER.DAT", "");
  EXPECT_EQ(ShowFileList(5, 4, 77, "*.*", 11, 10), 8);
  EXPECT_EQ(headless::TextAt(5, 5, 4), "\xC9");
  EXPECT_EQ(headless::TextAt(5, 5, 7), "\xC8");
  EXPECT_NE(headless::RowText(4).find(" ARCHIVED FILES "), std::string::npos);
  EXPECT_EQ(NamesOnRow(5), (std::set<std::string>{"MYLOG.144", "EU_CTY.DAT", "HEADER.DAT"}));
  EXPECT_EQ(headless::AttrAt(8, 5), 14);
  EXPECT_EQ(headless::TextAt(15, 22, 6), " kB free");
  EXPECT_EQ(headless::AttrAt(7, 6), 12);
  EXPECT_EQ(headless::TextAt(77, 77, 5), "\xBA");

  // A fourth file makes six entries with "." and "..": a second row, empty.
  WriteFile("MYLOG.432", "");
  EXPECT_EQ(ShowFileList(5, 4, 77, "*.*", 11, 10), 9);
  EXPECT_EQ(NamesOnRow(5).size(), 4u);
  EXPECT_TRUE(NamesOnRow(6).empty());
  EXPECT_EQ(headless::TextAt(15, 22, 7), " kB free");
}

TEST_F(EdiTest, AFullPageWaitsForAKey) {
  for (int i = 0; i < 60; ++i) WriteFile("F" + std::to_string(100 + i) + ".DAT", "");
  headless::PushKey('x');
  EXPECT_EQ(ShowFileList(5, 4, 77, "*.*", 11, 10), 18);  // 62 entries: 11 rows
  EXPECT_EQ(headless::KeysLeft(), 0u);
  EXPECT_EQ(NamesOnRow(5).size(), 5u);  // the last five on the second page
  EXPECT_TRUE(NamesOnRow(6).empty());
  EXPECT_EQ(headless::TextAt(15, 22, 16), " kB free");
}

}  // namespace
}  // namespace ediconvert_test
