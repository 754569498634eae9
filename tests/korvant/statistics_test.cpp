/*
 * Checks the running totals of a contest and the panel that shows them. Totals come either from
 * CountLoadedLog and RecountStatistics, which work over logged records, or from
 * AddQsoToStatistics, which takes one record at a time. The panel functions format what stands in
 * the shared stats, qsoTable and contest, so some tests set those directly instead of logging
 * contacts.
 */
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"

#include <gtest/gtest.h>

#include "korvant/app/statisticspanel.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

using console::platform::headless::AttrAt;
using console::platform::headless::TextAt;

class StatisticsTest : public RunTest {};

TEST_F(StatisticsTest, RecountFromTheLog) {
  AddLogged("A1", "JO62QM", 300);
  AddLogged("A2", "JO62AA", 500, "CW ");
  AddLogged("A3", std::string(WipeMarker), 0);      // wiped: square not counted
  AddLogged("A4", "JO62QM", 0, "CW ");              // a dupe: 0, square already counted
  AddLogged("A5", "JN79AA", -20);                   // negative points never win ODX
  AddLogged("A6", "", 0);                           // no locator
  CountLoadedLog();
  // 300 + 500 + 0 + 0 - 20 + 0: negative points lower the score although they cannot set the ODX.
  EXPECT_EQ(stats.totalScore, 780);
  EXPECT_EQ(stats.odxKm, 500);
  EXPECT_EQ(stats.squaresWorked, 2);
  EXPECT_EQ(workedSquares.squares[0], "JO62");
  EXPECT_EQ(workedSquares.squares[1], "JN79");
  EXPECT_EQ(stats.ssbCount, 4);
  EXPECT_EQ(stats.cwCount, 2);
}

TEST_F(StatisticsTest, AddingUsesTheModeOfModeIndex) {
  QsoRecord r{};
  SetText(r.locator, "JO62QM");
  r.points = 250;
  // The record's own mode stays empty; modeIndex picks the counter, so it has to be set before the
  // record is added.
  qsoTable.modeIndex = kCw;
  AddQsoToStatistics(r);
  SetText(r.locator, "JO62AB");
  r.points = 100;
  qsoTable.modeIndex = kSsb;
  AddQsoToStatistics(r);
  EXPECT_EQ(stats.totalScore, 350);
  EXPECT_EQ(stats.odxKm, 250);
  EXPECT_EQ(stats.squaresWorked, 1);
  EXPECT_EQ(stats.cwCount, 1);
  EXPECT_EQ(stats.ssbCount, 1);
}

TEST_F(StatisticsTest, RecountOfADupeZeroesItsPoints) {
  AddLogged("A1", "JO62QM", 300);
  AddLogged("A1", "JO62QM", 300);
  entry.dupeFlag = true;
  // The second record loses its 300 points, so the total is 300 and not 600.
  RecountStatistics(2, entry.dupeFlag);
  EXPECT_EQ(Qso(2).points, 0);
  EXPECT_EQ(stats.totalScore, 300);
}

TEST_F(StatisticsTest, WorkedSquaresHoldAHundredAndFifty) {
  for (int i = 0; i < kMaxSquares; ++i) {
    // Spreading i over three characters keeps the 150 squares distinct: 0 gives AA00 and 149 gives
    // BE90.
    std::string sq = {static_cast<char>('A' + i / 100), static_cast<char>('A' + i / 10 % 10),
                      static_cast<char>('0' + i % 10), '0'};
    EXPECT_TRUE(IsNewSquare(sq + "AA")) << sq;
  }
  EXPECT_FALSE(IsNewSquare("RR99"));  // the 151st is not recorded
  EXPECT_EQ(workedSquares.count, kMaxSquares);
  EXPECT_FALSE(IsNewSquare("AA00"));
  EXPECT_FALSE(IsNewSquare(""));
  EXPECT_FALSE(IsNewSquare(WipeMarker));
  ResetStatistics();
  EXPECT_TRUE(IsNewSquare("ZZ"));  // any text counts
  EXPECT_TRUE(IsNewSquare("RR99"));
}

TEST_F(StatisticsTest, PanelTexts) {
  stats.totalScore = 1000;
  stats.ssbCount = 2;
  stats.cwCount = 1;
  qsoTable.newNumber = 4;
  EXPECT_EQ(KmPerQsoText(), " 333.3");
  EXPECT_EQ(QsoPerHourText(65535), "    3");  // the plain count up to one hour
  // An hour is 65535 ticks, so 3 contacts in two hours make 1.5.
  EXPECT_EQ(QsoPerHourText(2 * 65535), "  1.5");
  EXPECT_EQ(ActivityTimeText(0), "ACT.TIME   0h 0m");
  // Past the two hours 5473 ticks remain: five whole minutes of 1094, and the last 3 are dropped.
  EXPECT_EQ(ActivityTimeText(2 * 65535 + 1094 * 5 + 3), "ACT.TIME   2h 5m");
  // an exact half rounds away from zero: 2861 / 4 = 715.25, 2863 / 4 = 715.75
  struct {
    int32_t score;
    uint16_t qsos;
    const char* text;
  } halves[] = {{2861, 4, " 715.3"}, {2863, 4, " 715.8"}, {5, 4, "   1.3"}, {2, 4, "   0.5"}};
  // 5 / 4 = 1.25 is exact in binary, so rounding halves to even would print 1.2 instead of 1.3.
  for (const auto& h : halves) {
    stats.totalScore = h.score;
    stats.ssbCount = h.qsos;
    stats.cwCount = 0;
    EXPECT_EQ(KmPerQsoText(), h.text) << h.score << "/" << h.qsos;
  }
  stats = Statistics{};
  // With no contacts there is nothing to divide by, and the text is empty.
  EXPECT_EQ(KmPerQsoText(), "");
}

TEST_F(StatisticsTest, PanelShowsBandSerialAndTheModeBar) {
  contest.bandIndex = 8;  // " 10:" reads 10G
  for (int i = 0; i < 41; ++i) AddLogged("A", "JO62QM", 10);
  CountLoadedLog();
  qsoTable.modeIndex = kCw;
  DrawStatisticsPanel();
  // Turns a panel position into screen columns and reads n characters: panel(2, 1, 17) is columns
  // 63 to 79 of screen row 2.
  auto panel = [](int x, int y, int n) { return TextAt(61 + x, 60 + x + n, 1 + y); };
  EXPECT_EQ(panel(2, 1, 17), "\xCD\xCD\xCD\xCD\xCD BAND \xCD\xCD\xCD\xCD\xCD\xCD");
  // " 10:": blank, 1, 0 and the G of the colon.
  EXPECT_EQ(panel(6, 2, 3), " \xBB ");
  // The large characters stand four columns apart; these are the middle rows of the 0 and the G.
  EXPECT_EQ(panel(10, 3, 3), "\xBA \xBA");
  EXPECT_EQ(panel(14, 3, 3), "\xBA\xC9\xBB");
  // Serial 42 to send next: " 042".
  EXPECT_EQ(panel(2, 6, 3), "   ");
  EXPECT_EQ(panel(6, 7, 3), "\xBA \xBA");
  EXPECT_EQ(panel(10, 7, 3), "\xC8\xCD\xB9");
  EXPECT_EQ(panel(14, 7, 3), "\xC9\xCD\xBC");
  EXPECT_EQ(panel(2, 9, 17), "\xCD\xCD\xCD\xCD\xCD JO60AA \xCD\xCD\xCD\xCD");
  EXPECT_EQ(panel(2, 10, 16), "SCORE        410");
  EXPECT_EQ(panel(2, 12, 16), "km/QSO      10.0");
  EXPECT_EQ(panel(2, 14, 16), "LOC WKD        1");
  EXPECT_EQ(panel(3, 19, 15), "QSO SSB      41");
  EXPECT_EQ(panel(3, 20, 15), "QSO CW        0");
  // The XOR changes only the background, 0x3F to 0x6F. The highlight follows modeIndex, even
  // though no logged contact is CW.
  EXPECT_EQ(AttrAt(63, 21), 0x3F ^ 0x50);  // the CW row is highlighted
  EXPECT_EQ(AttrAt(63, 20), 0x3F);
}

}  // namespace
}  // namespace korvant::testing
