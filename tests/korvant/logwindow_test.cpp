#include "korvant/app/logwindow.h"

#include <vector>

#include "console/platform/keyboard.h"
#include "korvant/data/clockfile.h"
#include "korvant/state/qsotable.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

class LogWindowTest : public RunBTest {
 protected:
  void Show(int logged) {
    LogQsos(logged);
    OpenLogWindow();
    ShowLastLines();
  }
  // QSO numbers shown on rows 1..8 (0 where a row shows no number).
  std::vector<int> Rows() {
    std::vector<int> numbers;
    for (int row = 1; row <= 8; ++row) {
      std::string s = hl::TextAt(27, 30, 9 + row);
      numbers.push_back(s == "    " ? 0 : std::stoi(s));
    }
    return numbers;
  }
  static std::vector<int> Range(int first) {
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(first + i);
    return v;
  }
  void ExpectEntry(int number, int row) {
    EXPECT_EQ(qsoTable.currentNumber, number);
    EXPECT_EQ(logWindow.entryRow, row);
    EXPECT_EQ(cp::WhereX(), 8);
    EXPECT_EQ(cp::WhereY(), row);
  }
};

TEST_F(LogWindowTest, QsoLineHasEveryFieldInItsColumns) {
  LogQsos(1);
  Qso(1).points = 1234;
  OpenLogWindow();
  DrawQsoLine(3, Qso(1));
  // window column c is screen column c + 1
  EXPECT_EQ(hl::TextAt(3, 58, 12), "1200  QX1            59  001  59  001  JN11AA  SSB  1234");
  EXPECT_EQ(hl::AttrAt(9, 12), 0x2F);
}

TEST_F(LogWindowTest, LastLinesOfAShortAndALongLog) {
  Show(3);
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
  ExpectEntry(4, 4);

  Show(20);
  EXPECT_EQ(Rows(), Range(14));
  ExpectEntry(21, 8);
  EXPECT_EQ(CallOnRow(7), "QX20");
  EXPECT_EQ(CallOnRow(8), "");
}

TEST_F(LogWindowTest, LineMovesAndJumpsWithTwentyQsos) {
  Show(20);
  EXPECT_FALSE(LineDown());  // already on the new QSO
  ASSERT_TRUE(LineUp());
  ExpectEntry(20, 7);
  EXPECT_EQ(Rows(), Range(14));

  ASSERT_TRUE(JumpToBegin());
  EXPECT_EQ(Rows(), Range(1));
  ExpectEntry(1, 1);
  EXPECT_FALSE(LineUp());
  EXPECT_FALSE(PageUp());

  ASSERT_TRUE(JumpToEnd());
  EXPECT_EQ(Rows(), Range(14));
  ExpectEntry(21, 8);
}

TEST_F(LogWindowTest, StepsScrollAtTheWindowEdges) {
  Show(20);
  JumpToBegin();
  for (int i = 0; i < 7; ++i) LineDown();
  ExpectEntry(8, 8);
  ASSERT_TRUE(LineDown());  // past the bottom row: the window follows
  EXPECT_EQ(Rows(), Range(2));
  ExpectEntry(9, 8);
  for (int i = 0; i < 7; ++i) LineUp();
  ExpectEntry(2, 1);
  ASSERT_TRUE(LineUp());
  EXPECT_EQ(Rows(), Range(1));
  ExpectEntry(1, 1);
}

TEST_F(LogWindowTest, PagesMoveAtMostEightAndStopAtTheEnds) {
  Show(20);
  ASSERT_TRUE(PageUp());
  ExpectEntry(13, 1);
  EXPECT_EQ(Rows(), Range(13));
  ASSERT_TRUE(PageUp());
  ExpectEntry(5, 1);
  ASSERT_TRUE(PageUp());  // only four lines are left
  ExpectEntry(1, 1);
  ASSERT_TRUE(PageDown());
  ExpectEntry(9, 8);
  PageDown();
  PageDown();
  ExpectEntry(21, 8);
  EXPECT_FALSE(PageDown());
}

TEST_F(LogWindowTest, BeginAndEndNeedSevenLoggedQsos) {
  Show(6);  // NewNumber 7
  EXPECT_FALSE(JumpToBegin());
  EXPECT_FALSE(JumpToEnd());
  ExpectEntry(7, 7);
  Show(7);
  EXPECT_TRUE(JumpToBegin());
  ExpectEntry(1, 1);
}

TEST_F(LogWindowTest, ScrollingToTheEndsStopsAtAKeyAndDropsIt) {
  Show(20);
  ASSERT_TRUE(ScrollToFirst());
  ExpectEntry(1, 1);
  EXPECT_FALSE(ScrollToFirst());

  hl::PushKey('A');  // pressed while scrolling: one step, then it is dropped
  ASSERT_TRUE(ScrollToLast());
  ExpectEntry(2, 2);
  EXPECT_EQ(hl::KeysLeft(), 0u);
  ScrollToLast();
  ExpectEntry(21, 8);
}

TEST_F(LogWindowTest, JumpToQsoTakesOnlyLoggedNumbers) {
  struct Case {
    const char* typed;
    int current, row;
  };
  const Case cases[] = {
      {"12", 12, 1}, {"1", 1, 1}, {"20", 20, 1},
      {"21", 21, 8},  // the new QSO is no jump target
      {"0", 21, 8}, {"X1", 21, 8}, {"", 21, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Show(20);
    hl::PushText(c.typed);
    hl::PushKey(key::Enter);
    JumpToQso();
    ExpectEntry(c.current, c.row);
    if (c.row == 1) {
      EXPECT_EQ(Rows(), Range(c.current));
    }
    EXPECT_EQ(hl::TextAt(23, 41, 23), std::string(19, ' '));  // the dialog is gone
  }
}

TEST_F(LogWindowTest, SearchStopsAtEachMatchGoingBackwards) {
  // "12" is QSO 12 by number and by its call QX12, and the locator JN12AA of
  // QSO 2; QSO 1 ends the search whether it matches or not.
  struct Case {
    const char* name;
    std::vector<uint16_t> keysAfterText;
    int stop;
  };
  const Case cases[] = {
      {"first match", {key::Esc}, 12},
      {"second match", {'x', key::Esc}, 2},
      {"runs out at QSO 1", {'x', 'x'}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(20);
    hl::PushText("12");
    hl::PushKey(key::Enter);
    for (uint16_t k : c.keysAfterText) hl::PushKey(k);
    SearchLog();
    EXPECT_EQ(qsoTable.currentNumber, c.stop);
    EXPECT_EQ(hl::KeysLeft(), 0u);
    EXPECT_EQ(Qso(21).call.bytes[0], 0);  // searching edits nothing
  }
}

TEST_F(LogWindowTest, SearchMatchesCallAndLocatorPartsInCapitals) {
  Show(20);
  hl::PushText("qx1");  // QX19 is the first call holding it, going back
  hl::PushKeys({key::Enter, key::Esc});
  SearchLog();
  EXPECT_EQ(qsoTable.currentNumber, 19);

  Show(20);
  hl::PushText("N25");  // the locator JN25AA of QSO 15
  hl::PushKeys({key::Enter, key::Esc});
  SearchLog();
  EXPECT_EQ(qsoTable.currentNumber, 15);
}

TEST_F(LogWindowTest, SearchWithEscOrEmptyTextDoesNotMove) {
  Show(20);
  hl::PushKeys({key::Enter, key::Enter, key::Esc});  // empty text is asked again
  SearchLog();
  ExpectEntry(21, 8);
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(LogWindowTest, EditQsoTimeChangesAnOlderQsoOnly) {
  Show(20);
  EXPECT_FALSE(EditQsoTime());  // the new QSO has no time to correct

  JumpToBegin();
  for (int i = 0; i < 4; ++i) LineDown();  // QSO 5
  hl::PushText("1315");
  hl::PushKey(key::Enter);
  hl::PushText("0706");
  hl::PushKey(key::Enter);
  ASSERT_TRUE(EditQsoTime());
  EXPECT_EQ(Text(Qso(5).time), "1315");
  EXPECT_EQ(Text(Qso(5).date), "070626");
  EXPECT_EQ(cp::TextAttr() >> 4, 2);

  // Esc in the time field keeps both; Up in the date field goes back to the time.
  hl::PushKeys({'9', key::Esc});
  EditQsoTime();
  EXPECT_EQ(Text(Qso(5).time), "1315");
  hl::PushKeys({key::Tab, '1', key::Up, '0', key::Enter, key::Tab});
  EditQsoTime();
  EXPECT_EQ(Text(Qso(5).time), "0315");
  EXPECT_EQ(Text(Qso(5).date), "070626");
}

class ClockDialogTest : public LogWindowTest {};

TEST_F(ClockDialogTest, SetsTheProgramClockAsTyped) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int year, month, day, hour, minute;
  };
  using K = std::vector<uint16_t>;
  const Case cases[] = {
      {"Enter twice keeps the time", K{key::Enter, key::Enter}, 2026, 6, 6, 12, 0},
      {"typed time", K{'1', '4', '3', '0', key::Enter, key::Enter}, 2026, 6, 6, 14, 30},
      {"year 50 is 2050", K{key::Enter, '0', '1', '0', '1', '5', '0', key::Enter}, 2050, 1, 1, 12, 0},
      {"year 51 is 1951, which the clock refuses", K{key::Enter, '0', '1', '0', '1', '5', '1', key::Enter},
       2026, 6, 6, 12, 0},
      {"hour 25 is refused", K{'2', '5', key::Enter, key::Esc}, 2026, 6, 6, 12, 0},
      {"month 13 is refused", K{key::Enter, '0', '1', '1', '3', key::Enter}, 2026, 6, 6, 12, 0},
      {"Esc leaves at once", K{'1', '4', key::Esc}, 2026, 6, 6, 12, 0},
      {"Up goes back to the time", K{key::Enter, key::Up, '0', '9', key::Enter, key::Tab}, 2026, 6, 6, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hl::Start();
    for (uint16_t k : c.keys) hl::PushKey(k);
    ClockDialog();
    EXPECT_EQ(hl::KeysLeft(), 0u);
    cp::DateTime now = cp::NowUtc();
    EXPECT_EQ(now.year, c.year);
    EXPECT_EQ(now.month, c.month);
    EXPECT_EQ(now.day, c.day);
    EXPECT_EQ(now.hour, c.hour);
    EXPECT_EQ(now.minute, c.minute);
  }
}

TEST_F(ClockDialogTest, CorrectionOutlivesARestart) {
  hl::PushKeys({key::Enter, key::Enter});
  ClockDialog();
  EXPECT_FALSE(cp::files::Exists(kClockFileName));  // nothing changed, nothing written

  hl::PushKeys({'1', '4', '3', '0', key::Enter, key::Esc});
  ClockDialog();
  EXPECT_EQ(ReadFile(std::string(kClockFileName)), "9000000\r\n");

  cp::SetClockCorrectionMs(0);  // a new run
  LoadClockCorrection();
  EXPECT_EQ(cp::ClockCorrectionMs(), 9000000);
  EXPECT_EQ(cp::NowUtc().hour, 14);

  cp::files::Replace(kClockFileName, "rubbish\r\n");
  cp::SetClockCorrectionMs(0);
  LoadClockCorrection();
  EXPECT_EQ(cp::ClockCorrectionMs(), 0);
}

// A damaged file must not date the QSOs in another century (nor overflow
// the clock's arithmetic): only a correction that gives a date the clock
// can be set to (1980..2099) is used; else the clock runs uncorrected and
// the operator is told. The fake system clock reads 6 June 2026 12:00.
TEST_F(ClockDialogTest, ACorrectionOutsideTheClocksYearsIsNotUsed) {
  struct Case {
    const char* file;
    int64_t used;  // the correction in force afterwards
    bool told;
  };
  const Case cases[] = {
      {"9000000\r\n", 9000000, false},
      {"2321697599999\r\n", 2321697599999, false},    // 2099-12-31 23:59:59.999
      {"2321697600000\r\n", 0, true},                 // 2100-01-01
      {"-1465214400000\r\n", -1465214400000, false},  // 1980-01-01 00:00
      {"-1465214400001\r\n", 0, true},
      {"9223372036854775807\r\n", 0, true},
      {"-9223372036854775808\r\n", 0, true},
      {"99999999999999999999\r\n", 0, true},  // beyond 64 bits
      {"rubbish\r\n", 0, true},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    cp::files::Replace(kClockFileName, c.file);
    cp::SetClockCorrectionMs(0);
    std::optional<std::string> told = LoadClockCorrection();
    EXPECT_EQ(cp::ClockCorrectionMs(), c.used);
    EXPECT_EQ(told.has_value(), c.told);
    if (told) {
      EXPECT_NE(told->find("KORVANT.CLK holds no usable clock correction"), std::string::npos) << *told;
    }
    cp::DateTime now = cp::NowUtc();
    EXPECT_TRUE(now.year >= 1980 && now.year <= 2099) << now.year;
  }
  // A file that is no clock file at all is not read and not used either.
  cp::files::Replace(kClockFileName, std::string(300, '1'));
  cp::SetClockCorrectionMs(0);
  EXPECT_EQ(LoadClockCorrection(), "I/O error 27 (File too large) in read of KORVANT.CLK: the clock is not corrected.");
  EXPECT_EQ(cp::ClockCorrectionMs(), 0);
}

}  // namespace
}  // namespace korvant::testing
