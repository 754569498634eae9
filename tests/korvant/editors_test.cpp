/*
 * Calls the field editors directly, without the entry loop, and checks the text, the exit code and
 * the shared state they leave. Keys are queued before the call and read until one ends the field.
 * Since a key can also page to another QSO, change its mode, wipe it or draw check results, the
 * tests prepare qsoTable, entry, editor and logWindow first and read the records and the screen
 * afterwards. AddLogged moves the new QSO on by one number, and setting qsoTable.currentNumber
 * back then makes an older QSO the one being edited.
 */
#include "korvant/app/editors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "korvant/data/logfile.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;
using console::platform::headless::PushKey;
using console::platform::headless::PushKeys;
using console::platform::headless::PushText;

// An extended key carries its scan code in the high byte and zero in the low one, so Ext(23) is 23
// * 256 = 5888; a control key such as kCtrlB is just its small character code.
constexpr uint16_t Ext(int scan) { return static_cast<uint16_t>(scan << 8); }
constexpr uint16_t kAltI = Ext(23), kAltW = Ext(17), kAltF4 = Ext(107), kCtrlB = 2;

using Editor = ExitCode (*)(int, int, int, std::string&);

class EditorsTest : public RunTest {};

// Keys typed into an editor starting with a text: the text and exit code
// it returns with.
TEST_F(EditorsTest, TextKeysOfEachEditor) {
  struct Case {
    const char* what;
    Editor edit;
    int maximum;
    std::string start;
    std::vector<uint16_t> keys;
    std::string want;
    ExitCode code;
  };
  // The cursor starts differently in each field: a report begins on its second character, so 7
  // makes "59 " into "57 ", while a serial begins on its first, so 9 makes 123 into 923. The space
  // that ends a call gives code 2 and is not added to the text.
  const std::vector<Case> cases = {
      {"dash is a slash", EditCall, 14, "", {'D', 'L', '-', 'P', key::Enter}, "DL/P", 0},
      {"letters upper-cased", EditCall, 14, "", {'d', 'l', '1', key::Enter}, "DL1", 0},
      {"call ignores other characters", EditCall, 14, "", {'D', '.', '*', 'L', '#', key::Enter}, "DL", 0},
      {"call takes code 134", EditCall, 14, "", {'O', 'K', 134, key::Enter}, "OK\x86", 0},
      {"call stops at 14", EditCall, 14, "ABCDEFGHIJKLMN", {'X', key::Enter}, "ABCDEFGHIJKLMN", 0},
      {"backspace takes the last character", EditCall, 14, "DL1ABC",
       {key::Left, key::Left, key::Left, key::Backspace, key::Enter}, "DL1AB", 0},
      {"del takes the one under the cursor", EditCall, 14, "DL1ABC", {key::Home, key::Del, key::Enter}, "L1ABC", 0},
      {"overwrite in the middle", EditCall, 14, "DL1ABC", {key::Home, key::Right, 'K', key::Enter}, "DK1ABC", 0},
      {"tab and space end the call", EditCall, 14, "DL1", {key::Tab}, "DL1", 1},
      {"space", EditCall, 14, "DL1", {' '}, "DL1", 2},
      {"report overwrites the strength", EditReport, 3, "59 ", {'7', key::Enter}, "57 ", 0},
      {"report takes A", EditReport, 3, "59 ", {key::Right, 'A', key::Enter}, "59A", 0},
      {"a full report takes nothing at its end", EditReport, 3, "59 ", {key::End, '7', key::Enter}, "59 ", 0},
      {"report refuses letters but A", EditReport, 3, "599", {'B', key::Enter}, "599", 0},
      {"home in the report re-enters it", EditReport, 3, "59 ", {key::Home}, "59 ", 3},
      {"serial digits only", EditSerial, 4, "", {'1', 'A', '2', key::Enter}, "12", 0},
      {"serial starts on its first character", EditSerial, 4, "123", {'9', key::Enter}, "923", 0},
      {"locator stops at X", EditLocator, 6, "", {'J', 'O', '6', '0', 'Y', 'X', key::Enter}, "JO60X", 0},
      {"locator plus logs", EditLocator, 6, "JO60AA", {'+'}, "JO60AA", 0},
      {"alt-x quits", EditLocator, 6, "", {Ext(45)}, "", 254},
  };
  for (const Case& c : cases) {
    for (uint16_t k : c.keys) PushKey(k);
    std::string text = c.start;
    // The position is the same for all the editors, since these rows judge only the text, the code
    // and the keys used up.
    ExitCode code = c.edit(8, 1, c.maximum, text);
    EXPECT_EQ(text, c.want) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    // A key left over would mean the editor ended too early, and the next row would read it as its
    // own first key.
    EXPECT_EQ(console::platform::headless::KeysLeft(), 0u) << c.what;
  }
}

// The call field's type-ahead hooks: what INS left collecting, and how the
// keys change the collected characters and the correction flag.
TEST_F(EditorsTest, TypeAheadHooksOfTheCallField) {
  struct Case {
    const char* what;
    // The state before the keys: whether typed characters are being collected, and whether the
    // exchange has been sent, after which a typed character or Backspace marks the call as
    // corrected.
    bool capture, exchangeSent;
    std::string pending;
    std::vector<uint16_t> keys;
    std::string wantPending;
    bool wantCapture, wantCorrected;
  };
  const std::vector<Case> cases = {
      {"at most four are collected", true, false, "", {'A', 'B', 'C', 'D', 'E', 'F'}, "ABCD", true, false},
      {"a character after the exchange is a correction", false, true, "", {'X'}, "", false, true},
      {"backspace drops one and ends the capture", true, true, "AB", {key::Backspace}, "A", false, true},
      {"del empties without a correction", true, true, "AB", {key::Del}, "", false, false},
      {"esc empties and ends the capture", true, false, "AB", {key::Esc}, "", false, false},
  };
  // The rows share one fixture and so the same globals; each must set both flags, the correction
  // mark and the pending characters anew.
  for (const Case& c : cases) {
    entry.insertCapture = c.capture;
    entry.exchangeSent = c.exchangeSent;
    entry.callCorrected = false;
    ClearPendingInsert();
    for (char ch : c.pending) AddPendingInsert(ch);
    for (uint16_t k : c.keys) PushKey(k);
    // Enter ends the editor and leaves the pending characters as they are, so they can be compared
    // afterwards.
    PushKey(key::Enter);
    std::string call = "DL1";
    EditCall(8, 1, 14, call);
    EXPECT_EQ(PendingInsert(), c.wantPending) << c.what;
    EXPECT_EQ(entry.insertCapture, c.wantCapture) << c.what;
    EXPECT_EQ(entry.callCorrected, c.wantCorrected) << c.what;
  }
}

// Insert mode is kept in the shared editor state, not in the single call: switched on in the call
// field, it is still on when the report editor starts, and a second Alt-I there turns it off.
TEST_F(EditorsTest, InsertModeKeepsTheRestAndAFullReportLosesItsLastCharacter) {
  PushKeys({kAltI, key::Home, 'O', key::Enter});
  std::string call = "K1AB";
  EXPECT_EQ(EditCall(8, 1, 14, call), 0);
  EXPECT_EQ(call, "OK1AB");
  EXPECT_TRUE(editor.insertMode);
  EXPECT_EQ(console::platform::screen.cursorStart, 0);  // the block cursor
  PushKeys({'7', key::Enter});
  std::string report = "599";
  EditReport(23, 1, 3, report);
  EXPECT_EQ(report, "579");
  PushKeys({kAltI, key::Enter});
  EditReport(23, 1, 3, report);
  EXPECT_FALSE(editor.insertMode);
}

TEST_F(EditorsTest, CallEditorIsInertUntilTheLoopStarts) {
  entry.editorsEnabled = false;
  PushText("DL");
  std::string call;
  EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::None);
  // Both letters are still queued, so the editor returned before reading a key.
  EXPECT_EQ(console::platform::headless::KeysLeft(), 2u);
}

TEST_F(EditorsTest, FunctionKeyInTheCallFieldSwitchesANewSsbQsoToCw) {
  PushKey(key::F1);
  std::string call;
  // With an empty log the QSO is the new one, so the key moves the mode index itself, and the
  // report sent follows from 59 to 599.
  EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::Redraw);
  EXPECT_EQ(qsoTable.modeIndex, kCw);
  EXPECT_EQ(Text(Qso(1).rstSent), "599");
  // In the report field F1 only sends.
  qsoTable.modeIndex = kSsb;
  PushKey(key::F1);
  std::string report = "59 ";
  EXPECT_EQ(EditReport(23, 1, 3, report), exitcode::FunctionKey);
  EXPECT_EQ(qsoTable.modeIndex, kSsb);
}

TEST_F(EditorsTest, ModeChangeOfAnOlderQsoLeavesTheModeIndex) {
  AddLogged("DL1ABC", "JO62QM", 100);
  // QSO 2 is the new one now, which makes QSO 1 an older entry.
  qsoTable.currentNumber = 1;
  PushKey(kAltF4);
  std::string call = "DL1ABC";
  EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::Paged);
  EXPECT_EQ(Text(Qso(1).mode), "CW ");
  EXPECT_EQ(Text(Qso(1).rstRcvd), "599");
  // The index belongs to the QSOs still to come; the change to CW went into the record of QSO 1
  // alone, together with its reports.
  EXPECT_EQ(qsoTable.modeIndex, kSsb);
}

TEST_F(EditorsTest, WipeOfAnOlderQsoFromTheCallFieldOnly) {
  AddLogged("DL1ABC", "JO62QM", 100);
  AddLogged("DL2ABC", "JO62QM", 100);
  qsoTable.currentNumber = 1;
  // The locator field ignores the wipe of an older QSO and goes on.
  editor.number = 1;
  // No loop runs here to say which field is being edited, so the test sets it before each editor
  // call.
  editor.field = Field::Locator;
  std::string loc = "JO62QM";
  PushKeys({kAltW, key::Enter});
  // The code is that of the Enter behind Alt-W, which shows that the wipe did not end the field.
  EXPECT_EQ(EditLocator(41, 1, 6, loc), 0);
  EXPECT_EQ(Text(Qso(1).locator), "JO62QM");
  editor.field = Field::Call;
  std::string call = "DL1ABC";
  PushKey(kAltW);
  EXPECT_EQ(EditCall(8, 1, 14, call), exitcode::Wiped);
  // An older QSO keeps its call and its number in the log; the marker in the locator and the zero
  // points are what show it as wiped.
  EXPECT_EQ(Text(Qso(1).call), "DL1ABC");
  EXPECT_EQ(Text(Qso(1).locator), std::string(WipeMarker));
  EXPECT_EQ(Qso(1).points, 0);
  // The line on the screen must follow the record: the locator starts at column 41, the points are
  // right-aligned in five cells from column 53.
  EXPECT_EQ(LineAt(1, 41, 6), std::string(WipeMarker));
  EXPECT_EQ(LineAt(1, 53, 5), "    0");
}

// Down depends on the QSO being edited: on the new one there is nothing below, so it asks for the
// next locator, while on an older one it moves to the following QSO, here from 1 to 2.
TEST_F(EditorsTest, DownInTheLocatorFieldNextLocatorOrNextQso) {
  PushKey(key::Down);
  std::string loc;
  EXPECT_EQ(EditLocator(41, 1, 6, loc), exitcode::NextLocator);
  AddLogged("DL1ABC", "JO62QM", 100);
  AddLogged("DL2ABC", "JO62QM", 100);
  qsoTable.currentNumber = 1;
  PushKey(key::Down);
  EXPECT_EQ(EditLocator(41, 1, 6, loc), exitcode::Redraw);
  EXPECT_EQ(qsoTable.currentNumber, 2);
}

TEST_F(EditorsTest, MovesBeyondTheLogAreIgnored) {
  // With an empty log each of the four moves has no target, so the editor stays in the field until
  // Enter gives code 0.
  PushKeys({key::Up, key::Down, key::PgUp, key::CtrlEnd, key::Enter});
  std::string call;
  EXPECT_EQ(EditCall(8, 1, 14, call), 0);
  EXPECT_EQ(qsoTable.currentNumber, 1);
}

TEST_F(EditorsTest, UpFromTheNewQsoKeepsWhatWasTyped) {
  AddLogged("DL1ABC", "JO62QM", 100);
  logWindow.entryRow = 2;
  editor.number = 2;
  editor.field = Field::Call;
  PushText("OK2");
  PushKey(key::Up);
  std::string call;
  EXPECT_EQ(EditCall(8, 2, 14, call), exitcode::Redraw);
  EXPECT_EQ(qsoTable.currentNumber, 1);
  // The unfinished call is put into record 2 before the move to QSO 1; otherwise paging away would
  // lose it.
  EXPECT_EQ(Text(Qso(2).call), "OK2");
  EXPECT_EQ(LineAt(2, 8, 3), "OK2");
}

TEST_F(EditorsTest, CheckCallOnBandsReadsEveryBandsLog) {
  QsoRecord r{};
  SetText(r.call, "DL1ABC/P");
  // A log is nothing but records one after the other, so the bytes of a single record make a log
  // of one QSO. The call in it has /P and still counts as worked for DL1ABC.
  files::Replace("TEST.432", std::string(reinterpret_cast<const char*>(&r), sizeof r));
  SetText(r.call, "OK1AA");
  files::Replace("TEST.144", std::string(reinterpret_cast<const char*>(&r), sizeof r));
  ASSERT_EQ(::mkdir("TEST.1G2", 0755), 0);  // a log that cannot be read is no log, not the end
  PushKeys({kCtrlB, key::Enter});
  std::string call = "DL1ABC";
  EditCall(8, 1, 14, call);
  // Five solid blocks mean no log for the band, blanks a log without the call, and dashes a call
  // already worked. The cells of neighbouring bands are 7 columns apart: 50 MHz at 4, 144 at 11,
  // 432 at 18.
  const std::string blocks(5, '\xDB');
  EXPECT_EQ(console::platform::headless::TextAt(4, 8, 24), blocks);          // 50 MHz: no log
  EXPECT_EQ(console::platform::headless::TextAt(11, 15, 24), "     ");       // 144: not worked
  EXPECT_EQ(console::platform::headless::TextAt(18, 22, 24), " --- ");       // 432: worked
  EXPECT_EQ(console::platform::headless::TextAt(25, 29, 24), blocks);        // 1.2 GHz: a directory
  EXPECT_EQ(console::platform::headless::TextAt(53, 57, 24), blocks);        // 10 GHz
  EXPECT_EQ(console::platform::headless::AttrAt(4, 24), 0x17);
}

// Unlike an older QSO, the new one is emptied completely, call included, and its report sent goes
// back from 57 to the 59 of SSB.
TEST_F(EditorsTest, WipeQsoOfTheNewQso) {
  QsoRecord& r = Qso(1);
  SetText(r.call, "DL1ABC");
  SetText(r.serialRcvd, "001");
  SetText(r.locator, "JO62QM");
  SetText(r.time, "1200");
  SetText(r.rstSent, "57 ");
  r.points = 12;
  WipeQso(1);
  EXPECT_EQ(Text(r.call), "");
  EXPECT_EQ(Text(r.locator), "");
  EXPECT_EQ(Text(r.time), "");
  EXPECT_EQ(Text(r.rstSent), "59 ");
  EXPECT_EQ(r.points, 0);
}

TEST_F(EditorsTest, TheInstantCheckRunsAfterAChange) {
  // Gives DL0XY, DL1XY and DL2XY, which contain the typed XY, and then OK1AA, which does not.
  for (int i = 0; i < 3; ++i) AddLogged("DL" + std::to_string(i) + "XY", "JO62QM", 1);
  AddLogged("OK1AA", "JO62QM", 1);
  stats.instantCheck = true;
  PushText("XY");
  PushKey(key::Enter);
  std::string call;
  // Four QSOs are logged, so the new one is number 5 and is edited on row 5.
  EditCall(8, 5, 14, call);
  EXPECT_EQ(console::platform::headless::TextAt(3, 7, 19), "DL0XY");
  EXPECT_EQ(console::platform::headless::TextAt(3, 7, 21), "DL2XY");
  // Three matches fill rows 19 to 21; a blank row 22 shows that OK1AA was not listed.
  EXPECT_EQ(console::platform::headless::TextAt(3, 7, 22), "     ");
}

TEST_F(EditorsTest, HashOrLessThanTogglesThePttByHandAndFreezesCapsLock) {
  // Either character toggles, so three of them go on, off and on again and leave the PTT on. None
  // reaches the text.
  PushKeys({'#', '<', '#', key::Enter});
  std::string call = "DL";
  EXPECT_EQ(EditCall(8, 1, 14, call), 0);
  EXPECT_EQ(call, "DL");
  EXPECT_TRUE(keyingState.capsLockFrozen);
  EXPECT_TRUE(keyingState.capsLockPtt);
}

TEST_F(EditorsTest, ScreenSaverLeavesTheScreenAndTheKey) {
  namespace hl = console::platform::headless;
  // Each row ends with a newline and so takes 81 characters in the string, which the cell index
  // further down relies on.
  auto screen = [] {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += hl::RowText(row) + "\n";
    return rows;
  };
  console::platform::GotoXY(20, 5);
  console::platform::WriteText("LOG LINE THE SAVER COVERS");
  const std::string before = screen();
  // While it runs, the saver's text is all there is.
  PushKeys({Ext(50)});
  std::string call;
  // The saver waits for a key and the queue is empty, so the exception leaves EditCall while the
  // saver's text is still on the screen.
  EXPECT_THROW(EditCall(8, 1, 14, call), hl::OutOfKeys);
  const std::string during = screen();
  EXPECT_EQ(during.find("LOG LINE"), std::string::npos) << during;
  EXPECT_NE(during.find("KORVANT ver"), std::string::npos) << during;
  // A key ends it: the screen is back as it was, and the key is typed.
  ResetLoggerState();
  // Without this flag EditCall would return at once and the saver would never start.
  entry.editorsEnabled = true;
  OpenLogWindow();
  console::platform::GotoXY(20, 5);
  console::platform::WriteText("LOG LINE THE SAVER COVERS");
  PushKeys({Ext(50)});
  hl::PushPause();
  PushKeys({'X', key::Enter});
  call.clear();
  EXPECT_EQ(EditCall(8, 1, 14, call), 0);
  EXPECT_EQ(call, "X");
  EXPECT_TRUE(keyingState.activityEnabled);
  std::string after = screen();
  // Only the typed call differs: row 10 of the screen, column 9.
  const size_t callCell = 9 * 81 + 8;
  EXPECT_EQ(after[callCell], 'X');
  // Putting the old character back lets one comparison cover all the other cells of the screen.
  after[callCell] = before[callCell];
  EXPECT_EQ(after, before);
}

TEST_F(EditorsTest, CtrlDSavesTheStartSetupAndSaysSo) {
  // Code 4 is Ctrl-D; it does not end the field, so Enter has to follow.
  PushKeys({4, key::Enter});
  std::string call;
  EditCall(8, 1, 14, call);
  EXPECT_TRUE(files::Exists("DEFAULT.SET"));
  EXPECT_NE(console::platform::headless::RowText(19).find("START SETUP SAVED -> DEFAULT.SET"), std::string::npos)
      << console::platform::headless::RowText(19);
}

}  // namespace
}  // namespace korvant::testing
