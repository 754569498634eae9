/*
 * Checks how worked squares get their sort key, how they are listed by it and how the check window
 * pages the list. The tests record squares through IsNewSquare, then read either SquaresInKeyOrder
 * or the headless screen. The record is shared state, so a second list within one test needs it
 * emptied first.
 */
#include "korvant/app/squares.h"

#include <gtest/gtest.h>

#include "korvant/app/commands.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

class SquaresTest : public OutputTest {
 protected:
  static void Worked(std::initializer_list<const char*> squares) {
    for (const char* s : squares) IsNewSquare(s);
  }
  // The check window's rows 19..25, columns 1..60, as one text.
  static std::string Shown() {
    std::string s;
    for (int row = 19; row <= 25; ++row) s += hl::TextAt(1, 60, row);
    return s;
  }
};

TEST_F(SquaresTest, SquareKey) {
  // The key weighs the four character codes by 1000, 100, 10 and 1: JO59 gives 74000 + 7900 + 530
  // + 57 = 82487. Ten steps of the second letter equal one of the first, so AK00 and BA00 collide.
  struct Case {
    const char* square;
    int key;
  } cases[] = {{"JO59", 82487}, {"JO60", 82488}, {"AK00", 73028}, {"BA00", 73028}, {"AA00", 72028}, {"RR99", 90827}};
  for (const Case& c : cases) EXPECT_EQ(SquareKey(c.square), c.key) << c.square;
}

TEST_F(SquaresTest, ListedByKeyThenInTheOrderWorked) {
  Worked({"JO60", "AK00", "JO59"});
  EXPECT_EQ(SquaresInKeyOrder(), (std::vector<std::string>{"AK00", "JO59", "JO60"}));
  ResetStatistics();
  Worked({"JO60", "BA00", "AK00", "JO59"});  // BA00 and AK00 share their key
  EXPECT_EQ(SquaresInKeyOrder(), (std::vector<std::string>{"BA00", "AK00", "JO59", "JO60"}));
}

TEST_F(SquaresTest, LocCommandShowsTheListAndItsCount) {
  Worked({"JO60", "AK00", "JO59"});
  EXPECT_TRUE(RunCallFieldCommand("LOC"));
  EXPECT_EQ(hl::TextAt(1, 20, 19), "AK00  JO59  JO60  <3");
  EXPECT_EQ(hl::AttrAt(1, 19), 0x1F);
  EXPECT_EQ(cp::TextAttr(), kLogAttr) << "the log window is current again";
}

TEST_F(SquaresTest, PagesOf58WaitForAKey) {
  // 120 squares worked in reverse key order, so the list order is not the
  // order shown.
  for (int i = 119; i >= 0; --i) {
    std::string s = std::string("J") + static_cast<char>('A' + i / 10) + static_cast<char>('0' + i / 10 % 10) +
                    static_cast<char>('0' + i % 10);
    IsNewSquare(s);
  }
  ASSERT_EQ(workedSquares.count, 120);
  hl::PushKey('x');
  // The one key pushed turns to the second page; the wait for the next turn throws and leaves that
  // page on screen to be read.
  EXPECT_THROW(ShowWorkedSquares(), hl::OutOfKeys) << "a key for each of the two page turns";
  std::string page = Shown();
  std::vector<std::string> sorted = SquaresInKeyOrder();
  EXPECT_EQ(page.substr(0, 4), sorted[57]) << "the second page starts with the 58th square";
  EXPECT_NE(page.find(sorted[114] + "   >>>"), std::string::npos);

  // Without a fresh start these 57 squares would join the 120 already recorded.
  SetUp();
  for (int i = 0; i < 57; ++i) IsNewSquare(std::string("JO") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10));
  ShowWorkedSquares();  // 57 squares need no key
  EXPECT_NE(Shown().find("JO56  <57>"), std::string::npos);
}

}  // namespace
}  // namespace korvant::testing
