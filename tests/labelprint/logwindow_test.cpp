// The log window: which QSOs show where, the moves and their bounds, the
// printed mark, and the backward search.
#include <gtest/gtest.h>

#include "fixture.h"

namespace labelprint::testing {
namespace {

// Each test writes a log file, loads it and drives the program with queued keys, then reads back
// the window's rows, the cursor, the current QSO and the search mark. Load prepares the shared
// labelLog and draws the list; Keys and Search feed the key loop, which hands back a command, and
// Calls is compared with the calls that CallsOf works out. The window holds nine rows, so a longer
// log shows only a stretch of itself. Window row 1 lies on screen row 2, which is why cursor rows
// and screen rows differ by one in the checks.
class LogWindow : public LabelprintTest {
 protected:
  // Skips the band and log menus by setting the file name and band label itself. Both must be set
  // before DrawLogList, which shows the name on the frame and the band in the rows.
  void Load(std::vector<korvant::QsoRecord> records) {
    files::Replace("T.144", LogBytes(records));
    labelLog.logFileName = "T.144";
    labelLog.bandLabel = "144";
    LoadLog("T.144");
    DrawLogList();
  }
  // Calls on rows 1-9 ("" for an empty row).
  static std::vector<std::string> Calls() {
    std::vector<std::string> v;
    for (int row = 1; row <= kWindowRows; ++row) v.push_back(CallOnRow(row));
    return v;
  }
  // Builds the expected window for QSOs first to last, padded with "" up to kWindowRows so that it
  // can equal Calls(). The span must not exceed nine QSOs, since a longer list is not cut.
  static std::vector<std::string> CallsOf(int first, int last) {
    std::vector<std::string> v;
    for (int n = first; n <= last; ++n) v.push_back("QX" + std::to_string(n) + "AB");
    while (v.size() < kWindowRows) v.emplace_back();
    return v;
  }
  static void Keys(std::initializer_list<uint16_t> keys) {
    // One key is queued for each KeyLoop call. Queuing them together would change the result,
    // because a waiting key cuts a Home or End run short.
    for (uint16_t k : keys) {
      hl::PushKey(k);
      KeyLoop();
    }
  }
  // F4 only makes the key loop return command::Search; the text is read by SearchBackward(true),
  // so text and Enter are queued after the loop has returned. SearchBackward(false) repeats with
  // the kept text.
  static void Search(std::string_view text) {
    hl::PushKey(F(4));
    ASSERT_EQ(KeyLoop(), command::Search);
    hl::PushText(text);
    hl::PushKey(key::Enter);
    SearchBackward(true);
  }
  // Where the search mark is on the screen's log rows, "" when nowhere.
  static std::string MarkAt() {
    // Screen rows 2 to 10 are window rows 1 to 9. CellAt counts from zero, hence the minus one,
    // while the returned "column,row" counts from one.
    for (int row = 2; row <= 10; ++row)
      for (int col = 2; col <= 78; ++col)
        if (cp::CellAt(col - 1, row - 1).ch == 17) return std::to_string(col) + "," + std::to_string(row);
    return "";
  }
};

TEST_F(LogWindow, TheLastQsosFillTheWindowEndingOnTheCurrentOne) {
  struct Case {
    int count, first, row;
  };
  // With 12 QSOs the window starts at 12 - 9 + 1 = 4 and the current one is on row 9; with 5 it
  // starts at 1 and rows 6 to 9 stay empty. The one-QSO log must stay last, as the cursor check
  // after the loop expects row 1.
  const Case cases[] = {{5, 1, 5}, {8, 1, 8}, {9, 1, 9}, {12, 4, 9}, {1, 1, 1}};
  for (const Case& c : cases) {
    Load(Contacts(c.count));
    EXPECT_EQ(Calls(), CallsOf(c.first, c.count)) << c.count << " QSOs";
    EXPECT_EQ(labelLog.currentQso, c.count);
    EXPECT_EQ(labelLog.listRow, c.row) << c.count << " QSOs";
  }
  hl::PushKey(key::Esc);
  KeyLoop();
  EXPECT_EQ(cp::WhereX(), kCursorColumn);
  EXPECT_EQ(cp::WhereY(), 1);
}

TEST_F(LogWindow, ARowShowsEachFieldInItsColumnAndTheLogNameOnTheFrame) {
  std::vector<korvant::QsoRecord> log = {Contact(1, "OK1ABCDEFGHIJK", "SSB", "311226", "2359", "59 ")};
  // Set before Load, because Load already draws the row that shows the name.
  operatorData.typedName = "JOE";
  Load(log);
  // Columns 5, 14, 19, 32, 36, 41, 47, 55, 59; the report takes the call's
  // 14th character.
  EXPECT_EQ(LogRow(1).substr(0, 67), std::string("    ") + "31-12-26" + " " + "2359" + " " + "OK1ABCDEFGHIJ" +
                                         "59 " + " " + "579" + "  " + "144" + "   " + "JO60AA" + "  " + "SSB" +
                                         " " + "JOE" + "      ");
  EXPECT_EQ(hl::AttrAt(10, 2), 0x2F);
  // The 13 columns hold the name with a blank on either side, 7 characters, and then 6 cells of
  // the frame's own line.
  EXPECT_EQ(hl::TextAt(32, 44, 1), " T.144 \xCD\xCD\xCD\xCD\xCD\xCD");
  EXPECT_EQ(hl::AttrAt(33, 1), 0x0B);
}

TEST_F(LogWindow, MovesKeepTheCursorRowAndScrollAtTheEdges) {
  Load(Contacts(12));
  // Up to QSO 4 on row 1, then once more: QSOs 3-11, still row 1.
  for (int i = 0; i < 8; ++i) Keys({key::Up});
  EXPECT_EQ(labelLog.currentQso, 4);
  EXPECT_EQ(labelLog.listRow, 1);
  EXPECT_EQ(Calls(), CallsOf(4, 12));
  Keys({key::Up});
  EXPECT_EQ(labelLog.currentQso, 3);
  EXPECT_EQ(labelLog.listRow, 1);
  EXPECT_EQ(Calls(), CallsOf(3, 11));
  // Down to row 9 and once more: QSOs 4-12 on the bottom row.
  for (int i = 0; i < 9; ++i) Keys({key::Down});
  EXPECT_EQ(labelLog.currentQso, 12);
  EXPECT_EQ(labelLog.listRow, 9);
  EXPECT_EQ(Calls(), CallsOf(4, 12));
  // The ends do not move: Down on the last, Up and PgUp on the first.
  hl::PushKeys({key::Down, key::Esc});
  // A single KeyLoop call takes both keys. Had Down counted as a move, the loop would have
  // returned for it and not with Quit.
  EXPECT_EQ(KeyLoop(), command::Quit);
  EXPECT_EQ(labelLog.currentQso, 12);
}

TEST_F(LogWindow, PagesStopAtTheEnds) {
  Load(Contacts(12));
  Keys({key::Up, key::Up, key::Up});
  EXPECT_EQ(labelLog.currentQso, 9);
  hl::PushKey(key::PgDn);
  EXPECT_EQ(KeyLoop(), command::MovedPage);
  // A full page from 9 would lead to 18, so the move is cut to the last QSO.
  EXPECT_EQ(labelLog.currentQso, 12) << "three below: PgDn stops on the last QSO";
  EXPECT_EQ(labelLog.listRow, 9);
  EXPECT_EQ(cp::WhereX(), kCursorColumn);
  EXPECT_EQ(cp::WhereY(), 9);
  Keys({key::PgUp});
  // A page is nine QSOs: 12 - 9 = 3. The next PgUp would give -6 and stops at 1.
  EXPECT_EQ(labelLog.currentQso, 3);
  EXPECT_EQ(Calls(), CallsOf(3, 11));
  Keys({key::PgUp});
  EXPECT_EQ(labelLog.currentQso, 1);
  EXPECT_EQ(Calls(), CallsOf(1, 9));
  // On QSO 1 none of the first three keys ends the loop, so the one call runs on to Esc.
  hl::PushKeys({key::PgUp, key::Home, key::Up, key::Esc});
  EXPECT_EQ(KeyLoop(), command::Quit);
  EXPECT_EQ(labelLog.currentQso, 1);
}

TEST_F(LogWindow, RunsGoToTheEndUnlessAKeyStopsThem) {
  Load(Contacts(40));
  Keys({key::Home});
  EXPECT_EQ(labelLog.currentQso, 1);
  EXPECT_EQ(Calls(), CallsOf(1, 9));
  Keys({key::End});
  EXPECT_EQ(labelLog.currentQso, 40);
  EXPECT_EQ(Calls(), CallsOf(32, 40));
  // A key waiting stops the run after its first step and is dropped.
  hl::PushKeys({key::Home, 'x'});
  KeyLoop();
  // One step back from 40; an undisturbed run would have ended on 1.
  EXPECT_EQ(labelLog.currentQso, 39);
  hl::PushKey('z');
  // If the 'x' were still queued, it would be read ahead of the 'z'.
  EXPECT_EQ(cp::ReadKey(), 'z') << "the key that stopped the run is gone";
}

TEST_F(LogWindow, SearchFindsNumbersAndCallsBackwardAndMarksTheHit) {
  std::vector<korvant::QsoRecord> log = Contacts(12);
  // Records count from zero, so log[4] is QSO 5 and log[8] is QSO 9.
  log[4] = Contact(5, "OK1DEF");
  log[8] = Contact(9, "DL/OK1XX");
  Load(log);
  Search("7");
  EXPECT_EQ(labelLog.currentQso, 7);
  EXPECT_EQ(labelLog.listRow, 4);
  // The window shows QSOs 4 to 12, so QSO 7 is on window row 4, screen row 5. Its five-letter call
  // fills screen columns 20 to 24 and the mark takes 25.
  EXPECT_EQ(MarkAt(), "25,5") << "just behind QX7AB";
  EXPECT_EQ(hl::AttrAt(25, 5), 0x2D);
  EXPECT_EQ(cp::WhereY(), 4);
  // The search walks backward from the current QSO, so from 7 it could not reach 9.
  Keys({key::End});
  Search("ok1");
  EXPECT_EQ(labelLog.searchText, "OK1");
  EXPECT_EQ(labelLog.currentQso, 9) << "the nearest earlier call holding OK1";
  hl::PushKey(F(5));
  EXPECT_EQ(KeyLoop(), command::RepeatSearch);
  // Repeats with the kept "OK1" from QSO 9, so the next hit is 5.
  SearchBackward(false);
  EXPECT_EQ(labelLog.currentQso, 5);
  // A text longer than the search field keeps its start.
  Keys({key::End});
  Search("dl/ok1xx and more");
  EXPECT_EQ(labelLog.searchText, "DL/OK1XX AND MOR");
}

TEST_F(LogWindow, ASearchWithoutAHitEndsOnQsoOneUntested) {
  Load(Contacts(12));
  Search("ZZ");
  EXPECT_EQ(labelLog.currentQso, 1);
  EXPECT_EQ(MarkAt(), "");
  // QSO 1 matches "QX1" but is never tested; QSO 12 is where the walk
  // starts, so it is not tested either.
  Keys({key::End});
  Search("QX1");
  EXPECT_EQ(labelLog.currentQso, 11);
  SearchBackward(false);
  EXPECT_EQ(labelLog.currentQso, 10);
  SearchBackward(false);
  EXPECT_EQ(labelLog.currentQso, 1);
  // Landing on QSO 1 looks the same with or without a hit; the missing mark tells that the search
  // ran out.
  EXPECT_EQ(MarkAt(), "");
}

TEST_F(LogWindow, APrintedQsoIsFoundAsZeroAndNoLongerByItsNumber) {
  std::vector<korvant::QsoRecord> log;
  // The calls run from DLB to DLM and hold no digits, so a search for a digit can match only the
  // number.
  for (int n = 1; n <= 12; ++n) log.push_back(Contact(n, std::string("DL") + static_cast<char>('A' + n)));
  Load(log);
  EXPECT_TRUE(MatchesSearch(labelLog.records[6], "7"));
  MarkPrinted(labelLog.records[6]);
  Search("7");
  EXPECT_EQ(labelLog.currentQso, 1);
  Keys({key::End});
  Search("0");
  // The walk from 12 passes QSO 10 without stopping, so a number must match as a whole: "10" is no
  // hit for "0".
  EXPECT_EQ(labelLog.currentQso, 7);
  // Scrolling draws the mark column.
  Keys({key::Up, key::Up, key::Up});
  EXPECT_EQ(labelLog.currentQso, 4);
  EXPECT_EQ(LogRow(4).substr(68, 7), "<-- QSL");
}

TEST_F(LogWindow, AWipedQsoIsListedLikeAnyOther) {
  std::vector<korvant::QsoRecord> log = Contacts(3);
  korvant::MarkWiped(log[1]);
  Load(log);
  // Offset 46 is column 47, the locator. The wiped record keeps its row and shows six FE
  // characters there.
  EXPECT_EQ(LogRow(2).substr(46, 6), std::string(6, '\xFE'));
}

TEST_F(LogWindow, ABandMenuEscKeepsTheBandAndTheFileListsFollowTheExtension) {
  labelLog.bandIndex = labelLog.bandRow = 7;
  hl::PushKey(key::Esc);
  EXPECT_EQ(ChooseBand(), "10G");
  EXPECT_EQ(labelLog.bandIndex, 7);
  // Only the first two may be listed for 10G: the extension matches in either case, but a
  // nine-letter base name or one with a dot of its own is left out.
  for (const char* name : {"A.10G", "b.10g", "LONGNAME1.10G", "X.Y.10G", "C.144", "OP.USR"}) files::Replace(name, "");
  ListFiles("10G");
  std::vector<std::string> found = labelLog.logFiles;
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A", "b"}));
  ListFiles("USR");
  EXPECT_EQ(labelLog.operatorFiles, (std::vector<std::string>{"OP"}));
  for (int i = 0; i < 30; ++i) files::Replace("L" + std::to_string(i) + ".144", "");
  ListFiles("144");
  EXPECT_EQ(labelLog.logFiles.size(), 22u) << "C.144 and 29 more: only 22 offered";
}

TEST_F(LogWindow, ARememberedRowBeyondAShorterListStartsOnItsLastRow) {
  files::Replace("ONLY.432", LogBytes(Contacts(2)));
  labelLog.bandIndex = 2;
  labelLog.extension = "432";
  // Row 5 does not exist in a list of one file, so the bar has to start on row 0 for Enter to pick
  // it.
  labelLog.logRow = 5;
  ListFiles("432");
  hl::PushKey(key::Enter);
  ChooseLogFile();
  EXPECT_EQ(labelLog.logRow, 0);
  EXPECT_EQ(labelLog.logFileName, "ONLY.432");
  EXPECT_EQ(labelLog.qslFileName, "ONLY.QSL");
  EXPECT_EQ(labelLog.bandLabel, "432");
  EXPECT_EQ(QsoCount(), 2);
  EXPECT_TRUE(files::Exists("ONLY.QSL"));
}

TEST_F(LogWindow, ALogBeyondTheCapacityLoadsItsFirstRecordsWithANotice) {
  files::Replace("BIG.144", LogBytes(Contacts(kLogCapacity + 5)));
  labelLog.logFileName = "BIG.144";
  // With no key queued the wait throws, which leaves the notice on the screen to be read. The
  // second LoadLog finds a key and runs to its end.
  EXPECT_THROW(LoadLog("BIG.144"), hl::OutOfKeys) << "the notice waits for a key";
  EXPECT_NE(hl::RowText(12).find("7005 QSOs, 7000 loaded"), std::string::npos) << hl::RowText(12);
  hl::PushKey(' ');
  LoadLog("BIG.144");
  EXPECT_EQ(QsoCount(), kLogCapacity);
  EXPECT_EQ(labelLog.currentQso, kLogCapacity);
  EXPECT_EQ(korvant::Text(CurrentRecord().call), "QX7000AB");
}

TEST_F(LogWindow, ALogEndingInACutShortRecordEndsTheProgramWithAnError) {
  files::Replace("CUT.144", LogBytes(Contacts(3)) + "xyz");
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
  // message must name the three bytes left over after the last whole record.
  EXPECT_EXIT(LoadLog("CUT.144"), ::testing::ExitedWithCode(1), "I/O error 100.*3 bytes.*CUT\\.144");
}

}  // namespace
}  // namespace labelprint::testing
