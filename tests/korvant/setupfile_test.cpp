/*
 * Tests the keyer setup files: how they are written, read, limited and chosen from the menu. A
 * file has eleven setting lines in a fixed order, then up to ten message lines for F1 to F10, and
 * a line's position alone gives its meaning. ParseSetupFile puts the text into global records such
 * as keyerSettings, keyingState, cwBuffer, stats and contest, and FormatSetupFile makes the text
 * from them again. The other calls add files, dialogs and messages on the headless screen, where
 * keys have to be pushed before the call that reads them.
 */
#include "korvant/app/setupfile.h"

#include <vector>

#include "console/platform/keyboard.h"
#include "korvant/app/dupecheck.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/state/contest.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;

// What a new contest writes when DEFAULT.SET is missing: the built-in keyer
// settings and the default messages (F5 empty).
constexpr std::string_view kBuiltInSetup =
    "22\r\n0\r\nAU \r\nTRUE\r\nTRUE\r\n500\r\nFALSE\r\n 1.0000000000E+00\r\n600\r\nFALSE\r\n0\r\n"
    "CQ TEST %5 %5\r\n%2%3\r\nTU %5\r\n%5\r\n\r\n%4\r\nQRZ? %5\r\nCL?\r\nSRI QSO B4\r\n%1 %2%3 %4\r\n";

std::string SetupText(const std::vector<std::string>& lines) { return files::JoinLines(lines); }

using SetupFileTest = RunBTest;

TEST_F(SetupFileTest, BuiltInDefaultsWriteTheKnownFile) {
  // The messages start out empty, so without this call the last ten lines of the file would be
  // blank.
  SetDefaultCwMessages();
  WriteDefaultSetupIfMissing();
  EXPECT_EQ(ReadFile("DEFAULT.SET"), kBuiltInSetup);

  // An existing DEFAULT.SET is left alone.
  keyerSettings.speedWpm = 30;
  // Had the file been written again, its first line would now be 30 and not 22.
  WriteDefaultSetupIfMissing();
  EXPECT_EQ(ReadFile("DEFAULT.SET"), kBuiltInSetup);
}

TEST_F(SetupFileTest, EverySettingSurvivesARoundTrip) {
  keyerSettings.speedWpm = 28;
  keyerSettings.qrqOffset = 12;
  keyerSettings.sidetoneOn = false;
  keyerSettings.sidetoneHz = 750;
  keyerSettings.dotSpaceRatio = 1.3;
  keyerSettings.dotDashRatio = 650;
  keyingState.cqLoopOn = true;
  keyingState.cqLoopInterval = 90;
  cwBuffer.cutNumbers = false;
  stats.instantCheck = true;
  contest.dbaseMode = DbaseMode::OFF;
  for (int n = 1; n <= 10; ++n) SetCwMessage(n, "MSG " + std::to_string(n));
  SaveSetupFile("OP1.SET");
  std::string written = ReadFile("OP1.SET");
  // The lines from the database mode to the CQ loop interval in file order. The ratio is written
  // as a real with ten decimals and a leading blank.
  EXPECT_NE(written.find("\r\nOFF\r\nFALSE\r\nFALSE\r\n750\r\nTRUE\r\n 1.3000000000E+00\r\n650\r\nTRUE\r\n90\r\n"),
            std::string::npos);

  // The settings are cleared between save and load, so that the checks below see what came from
  // the file and not what was set above.
  ResetKeyerSettings();
  cwBuffer = CwBufferState{};
  stats = Statistics{};
  contest = ContestParameters{};
  ReadSetupFile("op1.set");  // names are found without regard to case
  EXPECT_EQ(keyerSettings.speedWpm, 28);
  EXPECT_EQ(keyerSettings.qrqOffset, 12);
  EXPECT_FALSE(keyerSettings.sidetoneOn);
  EXPECT_EQ(keyerSettings.sidetoneHz, 750);
  EXPECT_DOUBLE_EQ(keyerSettings.dotSpaceRatio, 1.3);
  EXPECT_EQ(keyerSettings.dotDashRatio, 650);
  EXPECT_TRUE(keyingState.cqLoopOn);
  EXPECT_TRUE(keyingState.cqLoopSuspended);  // on, but waiting for F1 or CQCQ
  EXPECT_EQ(keyingState.cqLoopInterval, 90);
  EXPECT_FALSE(cwBuffer.cutNumbers);
  EXPECT_TRUE(stats.instantCheck);
  EXPECT_EQ(contest.dbaseMode, DbaseMode::OFF);
  EXPECT_EQ(CwMessage(10), "MSG 10");
  // Writing the loaded state again must give the same text, which also covers the messages not
  // checked one by one.
  EXPECT_EQ(FormatSetupFile(), written);
}

TEST_F(SetupFileTest, LinesAreReadStrictlyAsWritten) {
  std::vector<std::string> base = files::SplitLines(kBuiltInSetup);
  struct Case {
    const char* name;
    size_t line;  // 1-based
    std::string text;
    bool (*check)();
  };
  // The order of the cases matters. State is carried from one to the next, and the unknown mode XX
  // can only keep OFF because the case before it loaded OFF. A flag is true only when its line is
  // exactly TRUE.
  const Case cases[] = {
      {"flag in lower case is false", 4, "true", [] { return !cwBuffer.cutNumbers; }},
      {"flag with a blank is false", 5, "TRUE ", [] { return !keyerSettings.sidetoneOn; }},
      {"database mode ON", 3, "ON ", [] { return contest.dbaseMode == DbaseMode::ON; }},
      {"database mode without its blank", 3, "OFF", [] { return contest.dbaseMode == DbaseMode::OFF; }},
      {"unknown database mode keeps the last", 3, "XX", [] { return contest.dbaseMode == DbaseMode::OFF; }},
      {"any real notation", 8, "0.8", [] { return keyerSettings.dotSpaceRatio == 0.8; }},
      {"a long message is cut to 50", 12, std::string(60, 'A'),
       [] { return CwMessage(1) == std::string(50, 'A'); }},
      {"speed 0 is raised to 10", 1, "0", [] { return keyerSettings.speedWpm == 10; }},
      {"speed 99 is lowered to 44", 1, "99", [] { return keyerSettings.speedWpm == 44; }},
  };
  contest.dbaseMode = DbaseMode::ON;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = base;
    lines[c.line - 1] = c.text;
    // Each case loads the complete file with one line exchanged, so the other lines go back to
    // their built-in values.
    ASSERT_TRUE(ParseSetupFile(SetupText(lines)));
    EXPECT_TRUE(c.check());
  }
}

// A hand-edited file may hold any number: each keyer value goes to the
// limit its key or command keeps it at, and is named for the message line.
TEST_F(SetupFileTest, KeyerValuesOutOfRangeAreSetToTheirLimits) {
  std::vector<std::string> base = files::SplitLines(kBuiltInSetup);
  struct Change {
    size_t line;  // 1-based
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    bool (*check)();
    std::vector<std::string> limited;
  };
  // The top of the QRQ offset depends on the speed, as both together may reach 60: at 22 it is 38.
  // With 99 and 20 the speed is first cut to 44, which leaves 60 - 44 = 16. The CQ loop interval
  // runs from 18 to 99 x 18 = 1782, but 0 is kept while the loop is off.
  const Case cases[] = {
      {"QRQ offset below 0", {{2, "-30"}}, [] { return keyerSettings.qrqOffset == 0; }, {"QRQ"}},
      {"QRQ offset past 60 WPM", {{1, "22"}, {2, "50"}}, [] { return keyerSettings.qrqOffset == 38; }, {"QRQ"}},
      {"QRQ offset after the speed is limited", {{1, "99"}, {2, "20"}},
       [] { return keyerSettings.speedWpm == 44 && keyerSettings.qrqOffset == 16; }, {"SPEED", "QRQ"}},
      {"QRQ offset up to 60 WPM is kept", {{1, "22"}, {2, "38"}}, [] { return keyerSettings.qrqOffset == 38; }, {}},
      // dot 9, dash 27, element gap 0.6 x 140 / 22 = 3.8 -> 4
      {"dot/space ratio -1", {{8, "-1"}},
       [] { return keyerSettings.dotSpaceRatio == 0.6 && keyingState.timing.elementGap == 4; }, {"DOT/SPACE"}},
      {"dot/space ratio 9.9", {{8, "9.9"}}, [] { return keyerSettings.dotSpaceRatio == 1.5; }, {"DOT/SPACE"}},
      {"dot/space ratio that is no number", {{8, "nan"}}, [] { return keyerSettings.dotSpaceRatio == 0.6; }, {"DOT/SPACE"}},
      {"dot/space ratio at its limits is kept", {{8, "1.5"}}, [] { return keyerSettings.dotSpaceRatio == 1.5; }, {}},
      {"dot/dash ratio 100", {{9, "100"}}, [] { return keyerSettings.dotDashRatio == 400; }, {"DOT/DASH"}},
      {"dot/dash ratio 5000", {{9, "5000"}}, [] { return keyerSettings.dotDashRatio == 1200; }, {"DOT/DASH"}},
      {"sidetone of 0 Hz", {{6, "0"}}, [] { return keyerSettings.sidetoneHz == 1; }, {"TONE"}},
      {"CQ loop on without an interval", {{10, "TRUE"}, {11, "0"}}, [] { return keyingState.cqLoopInterval == 18; },
       {"CQCQ"}},
      {"CQ loop interval below 0", {{11, "-5"}}, [] { return keyingState.cqLoopInterval == 18; }, {"CQCQ"}},
      {"CQ loop interval past CQCQ99", {{11, "100000"}}, [] { return keyingState.cqLoopInterval == 1782; }, {"CQCQ"}},
      {"the built-in file: a loop never set keeps 0", {}, [] { return keyingState.cqLoopInterval == 0; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = base;
    for (const Change& ch : c.changes) lines[ch.line - 1] = ch.text;
    ASSERT_TRUE(ParseSetupFile(SetupText(lines)));
    EXPECT_TRUE(c.check());
    // The names come in file order. The cases that expect an empty list follow others that filled
    // it, so each parse must start the list afresh.
    EXPECT_EQ(setupFiles.limited, c.limited);
  }
}

TEST_F(SetupFileTest, TheValuesSetToTheirLimitsAreToldOnTheMessageLine) {
  std::vector<std::string> lines = files::SplitLines(kBuiltInSetup);
  // Index 1 is the QRQ line and index 7 the dot/space ratio, as the vector counts from 0.
  lines[1] = "-30";
  lines[7] = "-1";
  files::Replace("OP.SET", SetupText(lines));
  OpenLogWindow();
  cp::GotoXY(12, 3);
  // OP.SET is the only file in the menu, so Enter alone takes it.
  hl::PushKey(key::Enter);
  LoadOperatorSetup();
  EXPECT_EQ(keyerSettings.qrqOffset, 0);
  EXPECT_NE(hl::RowText(19).find(" OP.SET: VALUES OUT OF RANGE "), std::string::npos) << hl::RowText(19);
  EXPECT_NE(hl::RowText(20).find(" SET TO LIMIT: QRQ DOT/SPACE "), std::string::npos) << hl::RowText(20);
  // The notice must put the cursor back where it was set before the load.
  EXPECT_EQ(cp::WhereX(), 12);
  EXPECT_EQ(cp::WhereY(), 3);

  // All of them at once take a second line; a file within range says nothing.
  lines = {"0", "-1", "AU ", "TRUE", "TRUE", "0", "FALSE", "-1", "1", "TRUE", "0"};
  files::Replace("DEFAULT.SET", SetupText(lines));
  LoadStartSetup();
  // Loading the start setup only collects the names and this call shows them, while
  // LoadOperatorSetup does both.
  ShowSetupLimits(kDefaultSetupName);
  EXPECT_NE(hl::RowText(20).find(" SET TO LIMIT: SPEED QRQ TONE "), std::string::npos) << hl::RowText(20);
  EXPECT_NE(hl::RowText(21).find(" DOT/SPACE DOT/DASH CQCQ "), std::string::npos) << hl::RowText(21);
  files::Replace("DEFAULT.SET", kBuiltInSetup);
  // The earlier notice stood on these rows. The window is opened again first, so that text found
  // on row 19 could only be a new notice.
  OpenCheckWindow();
  LoadStartSetup();
  ShowSetupLimits(kDefaultSetupName);
  EXPECT_EQ(hl::RowText(19).find("OUT OF RANGE"), std::string::npos);
}

TEST_F(SetupFileTest, ABadNumberChangesNothingAndAShortFileKeepsTheRest) {
  keyerSettings.sidetoneHz = 640;
  SetCwMessage(9, "OLD F9");
  std::vector<std::string> lines = files::SplitLines(kBuiltInSetup);
  // Letters O in place of zeros, so the line is no number.
  lines[5] = "5OO";  // sidetone frequency
  EXPECT_FALSE(ParseSetupFile(SetupText(lines)));
  EXPECT_EQ(keyerSettings.sidetoneHz, 640);
  // The F1 line in this file is valid but was not taken over either: one bad line rejects the
  // whole file before anything is stored.
  EXPECT_EQ(CwMessage(1), "");

  // Eleven settings and F1 remain. The lines that are gone leave their values alone, which is why
  // F9 keeps its old text.
  lines.resize(12);  // ends after F1
  lines[5] = "700";
  ASSERT_TRUE(ParseSetupFile(SetupText(lines)));
  EXPECT_EQ(keyerSettings.sidetoneHz, 700);
  EXPECT_EQ(CwMessage(1), "CQ TEST %5 %5");
  EXPECT_EQ(CwMessage(9), "OLD F9");
}

TEST_F(SetupFileTest, ADamagedStartSetupEndsTheProgram) {
  files::Replace("DEFAULT.SET", "fast\r\n");
  // The call runs in a child process, so its exit with code 1 does not stop the tests. The last
  // argument is matched against what the child wrote to stderr. A damaged file chosen from the
  // menu is only refused.
  EXPECT_EXIT(LoadStartSetup(), ::testing::ExitedWithCode(1), "DEFAULT.SET");
}

TEST_F(SetupFileTest, StartSetupIsOptional) {
  // Without a file the load succeeds and the built-in speed of 22 stays.
  LoadStartSetup();
  EXPECT_EQ(keyerSettings.speedWpm, 22);
  EXPECT_EQ(setupFiles.inUse, "DEFAULT.SET");
  // One line is enough for a start setup, and the name is found in lower case too.
  files::Replace("default.set", "30\r\n");
  LoadStartSetup();
  EXPECT_EQ(keyerSettings.speedWpm, 30);
}

TEST_F(SetupFileTest, CtrlDSavesAndSaysSo) {
  OpenLogWindow();
  cp::GotoXY(12, 3);
  SaveDefaultSetup();
  EXPECT_TRUE(files::Exists("DEFAULT.SET"));
  EXPECT_EQ(hl::TextAt(14, 49, 19), "  START SETUP SAVED -> DEFAULT.SET  ");
  EXPECT_EQ(hl::AttrAt(14, 19), 0x5F);
  EXPECT_EQ(cp::WhereX(), 12);
  EXPECT_EQ(cp::WhereY(), 3);
}

TEST_F(SetupFileTest, CtrlSSavesUnderAUsableNameOnly) {
  OpenLogWindow();
  hl::PushText("op2");
  hl::PushKey(key::Enter);
  SaveOperatorSetup();
  // The typed name is put in upper case and gets the .SET ending.
  EXPECT_EQ(files::Find("*.SET"), std::vector<std::string>{"OP2.SET"});  // named as DOS would
  EXPECT_EQ(ReadFile("OP2.SET"), FormatSetupFile());

  // A name with a dot, a wildcard or nothing in it must leave no file behind, so the count below
  // stays at 1.
  for (const char* bad : {"A.B", "X*", ""}) {
    SCOPED_TRACE(bad);
    hl::PushText(bad);
    hl::PushKey(key::Enter);
    SaveOperatorSetup();
  }
  EXPECT_EQ(files::Find("*.SET").size(), 1u);
  EXPECT_EQ(hl::RowText(4), std::string(80, ' '));  // the dialog is gone
}

TEST_F(SetupFileTest, CtrlLOffersTwentyFilesAndLoadsTheChoice) {
  for (int i = 0; i < 25; ++i) {
    // Each file gets its own speed from 10 to 34, all within the limits, so the speed after
    // loading tells which file was read.
    keyerSettings.speedWpm = 10 + i;
    SaveSetupFile("OP" + std::to_string(i) + ".SET");
  }
  std::vector<std::string> found = files::Find("*.SET");
  OpenLogWindow();
  hl::PushKeys({'c', key::Enter});  // a hot letter moves the bar, Enter takes it
  LoadOperatorSetup();
  // The letter c is the third entry, index 2. The number in the name gives the speed: OP10.SET
  // would mean 20. stoi stops at the dot.
  int chosenSpeed = 10 + std::stoi(found[2].substr(2));
  EXPECT_EQ(keyerSettings.speedWpm, chosenSpeed);
  EXPECT_EQ(setupFiles.inUse, found[2]);
  EXPECT_EQ(hl::TextAt(20, 20 + static_cast<int>(found[2].size()) - 1, 8), found[2]);  // S E T U P - in the panel
  EXPECT_EQ(hl::TextAt(47, 48, 5), std::to_string(chosenSpeed));

  // Esc leaves the menu without loading.
  hl::PushKey(key::Esc);
  int before = keyerSettings.speedWpm;
  LoadOperatorSetup();
  EXPECT_EQ(keyerSettings.speedWpm, before);
}

TEST_F(SetupFileTest, CtrlLMenuShowsAtMostTwentyNames) {
  for (int i = 0; i < 25; ++i) SaveSetupFile("OP" + std::to_string(i) + ".SET");
  std::vector<std::string> found = files::Find("*.SET");
  OpenLogWindow();
  // The menu reads its key; with none left the headless keyboard stops the
  // test there, with the menu still on screen.
  EXPECT_THROW(LoadOperatorSetup(), hl::OutOfKeys);
  std::string stem = found[19].substr(0, found[19].find('.'));
  // T is the twentieth letter, and its entry stands on row 22. The lower left corner of the frame
  // comes right below, so the other five files have no row.
  EXPECT_EQ(hl::TextAt(63, 66 + static_cast<int>(stem.size()), 22), "T.  " + stem);
  EXPECT_EQ(hl::TextAt(57, 57, 23), "\xC8");  // the frame closes under row 20
  // The exception left the menu open, and it would still be on the dialog stack when the test
  // ends.
  console::CloseDialog();
}

TEST_F(SetupFileTest, CtrlLWithoutFilesShowsNothing) {
  OpenLogWindow();
  // No key was pushed, so a menu that waited for one would throw OutOfKeys and fail the test.
  LoadOperatorSetup();  // no key is read
  EXPECT_EQ(hl::RowText(2), std::string(80, ' '));
}

TEST_F(SetupFileTest, CtrlLRefusesADamagedFileAndGoesOn) {
  // The sixth line should be the sidetone frequency. The five lines before it are valid, but the
  // file is refused as a whole.
  files::Replace("BAD.SET", "22\r\n0\r\nAU \r\nTRUE\r\nTRUE\r\nloud\r\n");
  OpenLogWindow();
  hl::PushKey(key::Enter);
  LoadOperatorSetup();
  EXPECT_EQ(keyerSettings.sidetoneHz, 500);
  // The refused file must not become the one in use.
  EXPECT_EQ(setupFiles.inUse, "DEFAULT.SET");
  EXPECT_NE(hl::RowText(19).find("BAD.SET IS DAMAGED"), std::string::npos);
}

}  // namespace
}  // namespace korvant::testing
