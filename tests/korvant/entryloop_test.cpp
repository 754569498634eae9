#include "korvant/app/entryloop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "korvant/state/bandlog.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;
using console::platform::headless::PushKey;
using console::platform::headless::PushKeys;
using console::platform::headless::PushText;

// The transition table, row by row: the field, whether the call is empty,
// the exit code, and the step the loop takes.
TEST(NextStepTest, FollowsTheTransitionTable) {
  constexpr auto E = StepKind::Edit, T = StepKind::LineTop, C = StepKind::Complete;
  using F = Field;
  struct Case {
    Field field;
    bool callEmpty;
    uint8_t code;
    Step want;
  };
  const Case cases[] = {
      {F::Call, true, 0, {E, F::ReportSent}},
      {F::Call, true, 1, {E, F::ReportRcvd}},
      {F::Call, true, 2, {E, F::Locator}},
      {F::Call, false, 2, {E, F::SerialRcvd}},
      {F::Call, false, 3, {T, F::Call}},
      {F::Call, false, 6, {T, F::Call}},
      {F::Call, false, 8, {T, F::Call}},
      {F::Call, false, 9, {T, F::Call}},
      {F::Call, true, 254, {T, F::Call, true}},
      {F::ReportSent, false, 0, {C, F::ReportRcvd}},
      {F::ReportSent, false, 1, {T, F::Call}},
      {F::ReportSent, false, 2, {E, F::ReportSent}},
      {F::ReportSent, false, 5, {E, F::ReportSent}},
      {F::ReportSent, false, 9, {T, F::Call}},
      {F::ReportSent, false, 254, {E, F::ReportSent, true}},
      {F::ReportRcvd, false, 0, {C, F::SerialRcvd}},
      {F::ReportRcvd, false, 1, {E, F::ReportSent}},
      {F::ReportRcvd, false, 2, {E, F::SerialRcvd}},
      {F::ReportRcvd, false, 3, {E, F::ReportRcvd}},
      {F::ReportRcvd, false, 4, {E, F::SerialRcvd}},
      {F::ReportRcvd, false, 5, {E, F::ReportRcvd}},
      {F::ReportRcvd, false, 10, {E, F::SerialRcvd}},
      {F::SerialRcvd, false, 0, {C, F::Locator}},
      {F::SerialRcvd, false, 1, {E, F::ReportRcvd}},
      {F::SerialRcvd, false, 2, {E, F::Locator}},
      {F::SerialRcvd, false, 4, {E, F::SerialRcvd}},
      {F::SerialRcvd, false, 9, {T, F::Call}},
      {F::Locator, false, 0, {StepKind::Log, F::Locator}},
      {F::Locator, false, 1, {E, F::SerialRcvd}},
      {F::Locator, false, 2, {T, F::Call}},
      {F::Locator, false, 3, {E, F::Locator}},
      {F::Locator, false, 10, {StepKind::NextDbLocator, F::Locator}},
      {F::Locator, false, 254, {E, F::Locator, true}},
  };
  for (const Case& c : cases) {
    Step got = NextStep(c.field, c.callEmpty, c.code);
    EXPECT_EQ(got, c.want) << "field " << int(c.field) << " empty " << c.callEmpty << " code " << int(c.code);
  }
}

class EntryLoopTest : public RunTest {
 protected:
  static std::string RecordBytes(const QsoRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // Types a whole QSO the way an operator does, field by field with Enter.
  static void TypeQso(std::string_view call, std::string_view serial, std::string_view locator) {
    PushText(call);
    PushKeys({key::Enter, key::Enter, key::Enter});
    PushText(serial);
    PushKey(key::Enter);
    PushText(locator);
    PushKey(key::Enter);
  }
};

TEST_F(EntryLoopTest, TypedQsoIsScoredStampedCountedAndStored) {
  TypeQso("dl1abc", "5", "JO62QM");
  RunLoop();
  const QsoRecord& r = Qso(1);
  EXPECT_EQ(Text(r.number), "   1");
  EXPECT_EQ(Text(r.call), "DL1ABC");
  EXPECT_EQ(Text(r.serialRcvd), "005");
  EXPECT_EQ(Text(r.rstSent), "59 ");
  EXPECT_EQ(Text(r.mode), "SSB");
  EXPECT_EQ(Text(r.date), "060626");
  EXPECT_EQ(Text(r.time), "1200");
  // JO60AA to JO62QM: 2.64 degrees of arc at 111.3 km a degree, 293 km.
  const int16_t km = 293;
  EXPECT_EQ(r.points, km);
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(qsoTable.currentNumber, 2);
  EXPECT_EQ(logWindow.entryRow, 2);
  EXPECT_EQ(stats.totalScore, km);
  EXPECT_EQ(stats.ssbCount, 1);
  EXPECT_EQ(stats.squaresWorked, 1);
  EXPECT_EQ(files::ReadAll("TEST.144"), RecordBytes(r));
  // The logged line stays on row 1 with its points.
  EXPECT_EQ(LineAt(1, 8, 6), "DL1ABC");
  EXPECT_EQ(LineAt(1, 53, 5), std::to_string(km).insert(0, 5 - std::to_string(km).size(), ' '));
}

TEST_F(EntryLoopTest, EnterInTheCallFieldLogsACompleteNewQso) {
  QsoRecord& r = Qso(1);
  SetText(r.serialRcvd, "012");
  SetText(r.locator, "JO62QM");
  PushText("DL1ABC");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(files::Size("TEST.144"), 58u);
}

TEST_F(EntryLoopTest, TabInReportSentGoesBackAndResetsTheReports) {
  PushText("DL1ABC");
  PushKey(key::Enter);  // to report sent
  PushText("7");        // "57 "
  PushKey(key::Tab);    // line top
  RunLoop();
  EXPECT_EQ(Text(Qso(1).rstSent), "59 ");
  EXPECT_EQ(Text(Qso(1).call), "DL1ABC");
  EXPECT_EQ(qsoTable.newNumber, 1);
}

TEST_F(EntryLoopTest, EmptySerialKeepsTheQsoAndGoesToTheSerialField) {
  PushText("DL1ABC");
  PushKeys({' ', ' '});  // call -> serial -> locator
  PushText("JO62QM");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_FALSE(files::Exists("TEST.144"));
  EXPECT_EQ(Text(Qso(1).time), "1200");  // stamped already
  EXPECT_EQ(editor.field, Field::SerialRcvd);
}

TEST_F(EntryLoopTest, TheSerialTypedAfterwardsLogsTheQso) {
  PushText("DL1ABC");
  PushKeys({' ', ' '});
  PushText("JO62QM");
  PushKey(key::Enter);
  PushText("7");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(Text(Qso(1).serialRcvd), "007");
  EXPECT_EQ(qsoTable.newNumber, 2);
}

TEST_F(EntryLoopTest, EmptyCallIsNeverStored) {
  PushKeys({key::Tab});  // call -> report received
  PushKeys({key::Enter, key::Enter});
  PushText("JO62QM");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 1);
  EXPECT_FALSE(files::Exists("TEST.144"));
}

TEST_F(EntryLoopTest, ACommandNeverBecomesAQso) {
  PushText("CHK");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_TRUE(stats.instantCheck);
  EXPECT_EQ(Text(Qso(1).call), "");
  EXPECT_EQ(qsoTable.newNumber, 1);
}

TEST_F(EntryLoopTest, AfterEightQsosTheEntryLineStaysOnTheBottomRow) {
  for (int i = 1; i <= 9; ++i) TypeQso("DL" + std::to_string(i) + "AA", "1", "JO62QM");
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 10);
  EXPECT_EQ(logWindow.entryRow, 8);
  EXPECT_EQ(LineAt(7, 8, 5), "DL9AA");
  EXPECT_EQ(LineAt(1, 8, 5), "DL3AA");
  EXPECT_EQ(LineAt(8, 26, 4), " 010");
  EXPECT_EQ(files::Size("TEST.144"), 9u * 58);
}

TEST_F(EntryLoopTest, CompletingAnOlderQsoRescoresStoresItAndMovesOn) {
  for (int i = 1; i <= 20; ++i) AddLogged("QX" + std::to_string(i), "JO62QM", 1);
  qsoTable.currentNumber = 5;
  logWindow.entryRow = 1;
  RedrawLogWindow(0);
  // Call, both reports and the serial with Enter; the locator changed.
  PushKeys({key::Enter, key::Enter, key::Enter, key::Enter});
  PushKeys({key::Backspace, key::Backspace});
  PushText("AA");
  PushKey(key::Enter);
  RunLoop();
  // JO60AA to JO62AA: two degrees due north, 2 x 111.3 km = 222.6, cut to 222.
  const int16_t km = 222;
  EXPECT_EQ(Qso(5).points, km);
  EXPECT_EQ(Text(Qso(5).locator), "JO62AA");
  EXPECT_EQ(qsoTable.currentNumber, 6);
  EXPECT_EQ(qsoTable.newNumber, 21);
  EXPECT_EQ(stats.totalScore, 19 + km);  // recounted from the whole log
  std::string bytes = files::ReadAll("TEST.144").value_or("");
  ASSERT_EQ(bytes.size(), 5u * 58);
  EXPECT_EQ(bytes.substr(4 * 58), RecordBytes(Qso(5)));
}

TEST_F(EntryLoopTest, AFullTableRefusesTheQsoAndKeepsWhatWasTyped) {
  capacity_ = 2;
  CreateRecordTable(capacity_);
  for (int i = 1; i <= 2; ++i) TypeQso("DL" + std::to_string(i) + "AA", "1", "JO62QM");
  TypeQso("DL3AA", "3", "JO62QM");
  PushKey(key::Tab);  // the key that ends the notice reaches the locator editor
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 3);
  EXPECT_EQ(files::Size("TEST.144"), 2u * 58);
  const QsoRecord& r = Qso(3);
  EXPECT_EQ(Text(r.call), "DL3AA");
  EXPECT_EQ(Text(r.serialRcvd), "003");
  EXPECT_EQ(Text(r.locator), "JO62QM");
  EXPECT_TRUE(entry.tableFull);
  // nothing on the line says it was logged: no time, no points
  EXPECT_EQ(Text(r.time), "");
  EXPECT_EQ(Text(r.date), "");
  EXPECT_EQ(r.points, 0);
  EXPECT_EQ(LineAt(3, column::Time, 4), "    ");
  EXPECT_EQ(LineAt(3, column::Points, 5), "    0");
}

// The notice covers the whole line; the cells between the fields must not
// keep its letters once the QSO is shown again.
TEST_F(EntryLoopTest, TheFullLogNoticeLeavesNoTraceOnTheLine) {
  capacity_ = 2;
  CreateRecordTable(capacity_);
  for (int i = 1; i <= 2; ++i) TypeQso("DL" + std::to_string(i) + "AA", "1", "JO62QM");
  TypeQso("DL3AA", "3", "JO62QM");
  PushKey(key::Right);  // ends the notice; the locator editor only moves its cursor
  RunLoop();
  std::string shown = LineAt(3, 1, 59);
  OpenLogWindow();
  console::platform::GotoXY(1, 3);
  console::platform::ClearToLineEnd();
  DrawQsoLine(3, Qso(3));
  EXPECT_EQ(shown, LineAt(3, 1, 59));
}

TEST_F(EntryLoopTest, ADupeIsLoggedWithNoPoints) {
  AddLogged("DL1ABC", "JO62QM", 300);
  CountLoadedLog();
  TypeQso("DL1ABC/P", "2", "JO62QM");
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 3);
  EXPECT_EQ(Qso(2).points, 0);
  EXPECT_EQ(stats.totalScore, 300);
  EXPECT_EQ(stats.squaresWorked, 1);
  EXPECT_FALSE(entry.dupeFlag);  // cleared for the next QSO
}

// Enter in the call field logs a complete new QSO at once; a duplicate
// must still score nothing there, although the call editor cleared the flag.
TEST_F(EntryLoopTest, ADupeLoggedFromTheCallFieldHasNoPoints) {
  AddLogged("DL1ABC", "JO62QM", 293);
  CountLoadedLog();
  QsoRecord& r = Qso(2);
  SetText(r.serialRcvd, "002");
  SetText(r.locator, "JO62QM");
  PushText("DL1ABC");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 3);
  EXPECT_EQ(Qso(2).points, 0);
  EXPECT_EQ(stats.totalScore, 293);
  EXPECT_EQ(hl::TextAt(1, 20, 19), "    1 06-06-26  1200");  // the dupe was listed
}

// An older QSO completed again after its locator was erased keeps no points.
TEST_F(EntryLoopTest, AnOlderQsoWithoutLocatorScoresNothing) {
  AddLogged("DL1ABC", "JO62QM", 293);
  AddLogged("OK1AA", "JO62QM", 293);
  CountLoadedLog();
  qsoTable.currentNumber = 1;
  logWindow.entryRow = 1;
  RedrawLogWindow(0);
  PushKeys({key::Enter, key::Enter, key::Enter, key::Enter});  // to the locator
  for (int i = 0; i < 6; ++i) PushKey(key::Backspace);
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.currentNumber, 2);
  EXPECT_EQ(Text(Qso(1).locator), "");
  EXPECT_EQ(Qso(1).points, 0);
  EXPECT_EQ(stats.totalScore, 293);
  EXPECT_EQ(stats.squaresWorked, 1);
}

TEST_F(EntryLoopTest, WipeOfTheNewQsoEmptiesTheLine) {
  PushText("DL1ABC");
  PushKey(key::Enter);
  PushKey(key::F11);  // wipe from the report field
  RunLoop();
  EXPECT_EQ(Text(Qso(1).call), "");
  EXPECT_EQ(LineAt(1, 8, 6), "      ");
}

// Every return to the line top gives the new QSO the reports of its mode,
// the aurora ones while AURORA is on; an older QSO keeps its own.
TEST_F(EntryLoopTest, LineTopResetsTheReportsOfTheNewQsoOnly) {
  struct Case {
    int mode;
    bool aurora;
    const char* report;
    const char* label;
  };
  for (Case c : {Case{kSsb, false, "59 ", "SSB"}, Case{kCw, false, "599", "CW "}, Case{kSsb, true, "59A", "SSB"},
                 Case{kCw, true, "59A", "CW "}}) {
    qsoTable.modeIndex = c.mode;
    entry.aurora = c.aurora;
    SetText(Qso(1).rstSent, "11 ");
    ShowEntryLine();
    EXPECT_EQ(Text(Qso(1).rstSent), c.report);
    EXPECT_EQ(Text(Qso(1).rstRcvd), c.report);
    EXPECT_EQ(Text(Qso(1).mode), c.label);
    EXPECT_EQ(LineAt(1, 23, 3), c.report);
  }
  AddLogged("DL1ABC", "JO62QM", 1);
  SetText(Qso(1).rstSent, "57 ");
  qsoTable.currentNumber = 1;
  ShowEntryLine();
  EXPECT_EQ(Text(Qso(1).rstSent), "57 ");
}

TEST_F(EntryLoopTest, AltPChecksTheCallWithoutMoving) {
  AddLogged("DL1ABC", "JO62QM", 293);
  PushText("DL1ABC");
  PushKey(static_cast<uint16_t>(25 << 8));  // Alt-P
  RunLoop();
  EXPECT_EQ(hl::TextAt(1, 20, 19), "    1 06-06-26  1200");
  EXPECT_EQ(Text(Qso(2).call), "DL1ABC");
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(editor.field, Field::Call);  // back at the line top
}

TEST_F(EntryLoopTest, AltXWorksInTheLocatorFieldOfAnEmptyLine) {
  PushKeys({' ', static_cast<uint16_t>(45 << 8)});  // to the locator, Alt-X
  RunLoop();  // the keys run out while the question waits
  EXPECT_EQ(editor.field, Field::Locator);
  EXPECT_NE(hl::RowText(23).find("Are you sure ?  (Y/N)"), std::string::npos) << hl::RowText(23);
  // "no": the question goes and the line stays.
  console::ResetDialogStack();
  hl::Start();
  OpenLogWindow();
  PushKeys({' ', static_cast<uint16_t>(45 << 8), 'n'});
  RunLoop();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(hl::RowText(23).find("Are you sure"), std::string::npos);
  EXPECT_EQ(qsoTable.newNumber, 1);
}

// "No" to the quit question blanks the call cells; from a field behind the
// call the call stays in the record and must stay on the screen too.
TEST_F(EntryLoopTest, NoToTheQuitQuestionKeepsTheCallOnTheLine) {
  const uint16_t altX = static_cast<uint16_t>(45 << 8);
  struct Case {
    const char* field;
    std::vector<uint16_t> moves;  // from the call field to the field of the Alt-X
  };
  const Case cases[] = {
      {"call", {}},
      {"report sent", {key::Enter}},
      {"serial received", {' '}},
      {"locator", {' ', ' '}},
  };
  for (const Case& c : cases) {
    hl::Start();
    CreateRecordTable(capacity_);
    entry = EntryState{};
    entry.editorsEnabled = true;
    editor = EditorState{};
    logWindow.entryRow = 1;
    OpenLogWindow();
    PushText("DL9ZZZ");
    for (uint16_t k : c.moves) PushKey(k);
    PushKeys({altX, 'n'});
    RunLoop();
    EXPECT_EQ(Text(Qso(1).call), "DL9ZZZ") << c.field;
    EXPECT_EQ(LineAt(1, 8, 14), "DL9ZZZ        ") << c.field;
  }
}

// Paging from the locator field re-enters the field on the QSO now shown;
// what was typed stays with the QSO it was typed into.
TEST_F(EntryLoopTest, PagingFromTheLocatorFieldKeepsTheTextWithItsQso) {
  for (int i = 1; i <= 10; ++i) AddLogged("QX" + std::to_string(i), "JO62QM", 1);
  logWindow.entryRow = 8;
  RedrawLogWindow(1);
  PushText("OK1NEW");
  PushKeys({' ', ' '});
  PushText("JO");
  PushKey(key::PgUp);
  PushText("X");
  RunLoop();
  EXPECT_EQ(qsoTable.currentNumber, 3);
  EXPECT_EQ(Text(Qso(11).locator), "JO");
  EXPECT_EQ(Text(Qso(3).locator), "JO62QM");  // the X is not yet back in its record
  EXPECT_EQ(editor.field, Field::Locator);
}

TEST_F(EntryLoopTest, BandChangeKeepsTheOldBandsCorrectionsAndChecksTheCallThere) {
  AddLogged("DL1ABC", "JO62QM", 293);
  AddLogged("OK1AA", "JO62QM", 293);
  SaveLog();
  MarkWiped(Qso(1));  // only in memory so far
  files::Replace("TEST.432", std::string(reinterpret_cast<const char*>(&Qso(2)), 58));
  PushText("OK1AA");
  PushKey(static_cast<uint16_t>(122 << 8));  // Alt-3
  RunLoop();
  EXPECT_EQ(files::ReadAll("TEST.144").value_or("").substr(50, 6), std::string(WipeMarker));
  EXPECT_EQ(contest.bandIndex, 3);
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(Text(Qso(2).call), "OK1AA");  // carried over and found worked on 432
  EXPECT_EQ(hl::TextAt(22, 26, 19), "OK1AA");
}

}  // namespace
}  // namespace korvant::testing
