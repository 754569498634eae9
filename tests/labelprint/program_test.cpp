// Start-up, the main screen, the previews, the commands of the key loop
// and the three ways the program ends.
#include <gtest/gtest.h>

#include "fixture.h"

namespace labelprint::testing {
namespace {

// These tests run the program as a user would: files are written first, StartUp or StartOn144 goes
// through the opening menus, and queued keys then drive the key loop until it ends or runs out of
// keys. The checks read the screen cells, the shared labelLog and labelSettings, and the text left
// behind at the end. Start-up asks for the band, then the operator, then the log, so keys must be
// queued in that order. The last test calls RunLabelprint with arguments and needs none of this
// set-up.
class Program : public LabelprintTest {
 protected:
  // Screen text of columns x1..x2 for rows y1..y2.
  static std::vector<std::string> Block(int x1, int y1, int x2, int y2) {
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) rows.push_back(hl::TextAt(x1, x2, y));
    return rows;
  }
  // Takes the corners in screen coordinates from one, while CellAt counts from zero. The four
  // codes are the double-line frame corners, so a frame of the wrong size fails at the corner that
  // is off.
  static void Corners(int x1, int y1, int x2, int y2) {
    EXPECT_EQ(cp::CellAt(x1 - 1, y1 - 1).ch, 0xC9) << x1 << "," << y1;
    EXPECT_EQ(cp::CellAt(x2 - 1, y1 - 1).ch, 0xBB) << x2 << "," << y1;
    EXPECT_EQ(cp::CellAt(x1 - 1, y2 - 1).ch, 0xC8) << x1 << "," << y2;
    EXPECT_EQ(cp::CellAt(x2 - 1, y2 - 1).ch, 0xBC) << x2 << "," << y2;
  }
  // Opens the F6 preview and leaves it on the screen (the key it waits for
  // never comes).
  static void Preview() {
    hl::PushKey(F(6));
    // The exception skips the closing of the preview, so it is still open afterwards. A test that
    // goes on to draw something else calls ResetDialogStack first.
    EXPECT_THROW(KeyLoop(), hl::OutOfKeys);
  }
};

TEST_F(Program, StartUpShowsTheMainScreenWithTheLastQsoAndTheDefaults) {
  WriteLog("CONTEST.144", 3);
  StartOn144();
  EXPECT_EQ(hl::TextAt(8, 19, 12), " LABEL SIZE ");
  EXPECT_EQ(hl::TextAt(39, 47, 12), " H E L P ");
  EXPECT_EQ(hl::TextAt(66, 73, 12), " DEVICE ");
  EXPECT_EQ(hl::TextAt(9, 18, 20), " SELECTED ");
  EXPECT_EQ(hl::TextAt(33, 54, 19), " USER`S INFO ON LABEL ");
  Corners(1, 1, 79, 11);
  Corners(60, 16, 79, 25);
  EXPECT_EQ(hl::AttrAt(1, 12), 0x0A);
  EXPECT_EQ(hl::AttrAt(60, 12), 0x0D);
  EXPECT_EQ(hl::TextAt(30, 40, 13), "F1 - LOGs  ");
  EXPECT_EQ(hl::AttrAt(30, 13), 0x1A);
  EXPECT_EQ(hl::TextAt(4, 22, 14), "B.    1.5 \" x 3.5 \"");
  EXPECT_EQ(hl::AttrAt(4, 14), 0x0B) << "the hot letter";
  EXPECT_EQ(hl::AttrAt(5, 14), 0x0F);
  EXPECT_EQ(hl::TextAt(62, 79, 19), "\xDB   \xDB  \xDB   \xDF  \xDB  \xBA");
  EXPECT_EQ(hl::TextAt(62, 76, 23), "   L A B E L S ");
  EXPECT_EQ(hl::TextAt(3, 21, 22), "TARGET: CONTEST.QSL");
  EXPECT_EQ(hl::TextAt(3, 21, 23), "LABEL : 1 \" x 3.5 \"");
  EXPECT_EQ(hl::AttrAt(3, 22), 0x0C);
  EXPECT_EQ(hl::TextAt(31, 46, 20), "CALL :  OK1XYZ  ");
  // Seventeen columns: the name with its two blanks takes 13, and the frame line fills the other
  // 4.
  EXPECT_EQ(Block(32, 1, 48, 1), std::vector<std::string>{" CONTEST.144 \xCD\xCD\xCD\xCD"});
  EXPECT_EQ(CallOnRow(3), "QX3AB");
  EXPECT_EQ(labelLog.currentQso, 3);
  EXPECT_EQ(labelLog.listRow, 3);
  EXPECT_EQ(labelSettings.target, OutputTarget::File);
  EXPECT_EQ(labelSettings.printerSetup, std::string("\x1b\x40\x0f"));
  EXPECT_EQ(labelSettings.printerCount, 2);
  // An empty string and not a missing file: start-up creates the label file before anything is
  // printed.
  EXPECT_EQ(files::ReadAll("CONTEST.QSL"), "") << "the label file is made to exist";
}

TEST_F(Program, WithoutALogForTheBandTheProgramEnds) {
  // The only log is for another band, so the 144 list is empty. At start-up there is no earlier
  // log to fall back on, and the program ends.
  WriteLog("CONTEST.432", 3);
  EXPECT_EQ(EndOf([] { StartOn144(); }), "File not found\nLABELPRINT ver 1.3\n");
  EXPECT_EQ(hl::RowText(1).substr(0, 14), "File not found");
  EXPECT_EQ(hl::RowText(2).substr(0, 18), "LABELPRINT ver 1.3");
}

TEST_F(Program, EscInTheLogMenuEndsTheProgramAlsoLater) {
  WriteLog("CONTEST.144", 3);
  files::Replace("JOE.USR", kJoe);
  // Band, operator file, then Esc in the log menu. JOE.USR has to exist, or the second step would
  // be the dialog and would take these keys as text.
  hl::PushKeys({'B', key::Enter, 'A', key::Enter, key::Esc});
  EXPECT_EQ(EndOf([] { StartUp(); }), "No log file selected.\nLABELPRINT ver 1.3\n");
  ResetLabelLog();
  StartOn144();
  hl::PushKeys({F(1), key::Esc});
  EXPECT_EQ(RunToEnd(), "No log file selected.\nLABELPRINT ver 1.3\n");
}

TEST_F(Program, TheExitQuestionEndsOnlyOnYesOrEnter) {
  WriteLog("CONTEST.144", 3);
  StartOn144();
  // Both 'n' and an arrow answer no. The arrow is read as two halves, and both must be used up by
  // the question, or the second would reach the key loop as a key of its own.
  hl::PushKeys({key::Esc, 'n', key::Esc, 0x4800});
  RunUntilKeysRunOut();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(CallOnRow(3), "QX3AB") << "nothing changed";
  for (uint16_t yes : {uint16_t{'y'}, uint16_t{key::Enter}}) {
    hl::PushKeys({key::Esc, yes});
    EXPECT_EQ(RunToEnd(), " LABELPRINT ver 1.3\n");
    EXPECT_EQ(hl::RowText(1).substr(0, 20), " LABELPRINT ver 1.3 ");
    EXPECT_EQ(hl::AttrAt(1, 1), 0x07);
  }
}

TEST_F(Program, AnEmptyLogLeavesPrintPreviewAndSearchDoingNothing) {
  files::Replace("CONTEST.144", "");
  StartOn144();
  EXPECT_EQ(QsoCount(), 0);
  // None of the keys before Esc may open anything. A print question, a preview or a search prompt
  // would swallow the keys behind it, and the closing Esc and Y would no longer end the program as
  // expected.
  hl::PushKeys({key::Enter, F(6), F(4), F(5), key::Up, key::Home, key::End, key::PgDn, key::Esc, 'Y'});
  EXPECT_EQ(RunToEnd(), " LABELPRINT ver 1.3\n");
  EXPECT_EQ(files::ReadAll("CONTEST.QSL"), "");
}

TEST_F(Program, ThePreviewOfSizeBHasAnEmptyLineThePrintedLabelHasNot) {
  WriteLog("CONTEST.144", 3);
  StartOn144();
  labelSettings.size = LabelSize::B;
  Preview();
  Corners(16, 5, 64, 19);
  EXPECT_EQ(hl::TextAt(30, 50, 5), " V I E W   1.5 X 3.5 ");
  // The third and fifth rows inside the frame are the first two label lines, with an empty row
  // between them that belongs to the preview alone.
  EXPECT_EQ(Block(17, 6, 50, 13), (std::vector<std::string>{
                                      std::string(34, ' '),
                                      std::string(34, ' '),
                                      "   To radio :      QX3AB          ",
                                      std::string(34, ' '),
                                      "   Confirming 2-way CW  contact   ",
                                      "   05-06-93 at 1807Z on 144 Mc  RS",
                                      "   RIG :  FT817                   ",
                                      "   ANT :  YAGI                    ",
                                  }));
  EXPECT_EQ(hl::AttrAt(20, 8), 0x70);
  // "To radio :" and its blanks take 16 characters, so the call is found at 16, and a single line
  // end separates it from the next line.
  EXPECT_EQ(LabelText(ValuesOf(CurrentRecord(), "144"), LabelSize::B, 8).find("QX3AB\r\nConfirming"), 16u);
}

TEST_F(Program, SizeFPreviewsAreSizedToTheirRowsAndFont) {
  WriteLog("CONTEST.144", 3);
  StartOn144();
  labelSettings.size = LabelSize::F;
  labelSettings.rows = 20;
  Preview();
  // Rows 2 to 23 are 22 rows: the 20 of the label and the two frame edges.
  Corners(15, 2, 65, 23);
  EXPECT_EQ(hl::TextAt(33, 46, 2), " USER DEFINED ");
  // (20 - 12) div 2 = 4 empty rows, then the twelve tall lines.
  EXPECT_EQ(hl::TextAt(16, 40, 7), "   To radio :      QX3AB ");
  EXPECT_EQ(hl::TextAt(16, 40, 18), "   Vy 73 & GL de Joe - OK");
  console::ResetDialogStack();

  labelSettings.rows = 5;
  // Condensed changes the layout as well as the width: rig and antenna share a line, which leaves
  // six lines, and the frame grows from 51 to 61 columns.
  labelSettings.font = LabelFont::Condensed;
  DrawMainScreen();
  DrawLogList();
  Preview();
  Corners(10, 10, 70, 16);
  // Six lines in five rows: the last line end scrolls the first away.
  EXPECT_EQ(Block(11, 11, 40, 15), (std::vector<std::string>{
                                       "   Confirming 2-way CW  contac",
                                       "   05-06-93 at 1807Z on 144 Mc",
                                       "   RIG: FT817 ANT: YAGI       ",
                                       "   LOCATOR :  JO60AA          ",
                                       "   Vy 73 & GL de Joe - OK1XYZ ",
                                   }));
}

TEST_F(Program, ThePreviewClosesOnAKeyAndGivesTheScreenBack) {
  WriteLog("CONTEST.144", 12);
  StartOn144();
  // Window and colour are set before the picture is taken, so that every pass of the loop starts
  // from the same known state.
  cp::SetWindow(2, 2, 78, 10);
  cp::SetTextAttr(0x2F);
  const auto before = cp::screen.cells;
  for (LabelSize size : {LabelSize::A, LabelSize::C, LabelSize::D, LabelSize::E, LabelSize::F}) {
    labelSettings.size = size;
    // The 'x' only closes the preview. KeyLoop returns right after it, so the cells can be
    // compared before anything else is drawn.
    hl::PushKeys({F(6), 'x'});
    EXPECT_EQ(KeyLoop(), command::PreviewDone);
    EXPECT_TRUE(cp::screen.cells == before) << static_cast<int>(size);
  }
  // Size E: the last line end of sixteen in sixteen rows scrolls once.
  labelSettings.size = LabelSize::E;
  Preview();
  EXPECT_EQ(hl::TextAt(11, 35, 8), "   To radio :      QX12AB");
  EXPECT_EQ(hl::TextAt(11, 35, 19), "   Vy 73 & GL de Joe - OK");
}

TEST_F(Program, TheScreenSaverGivesTheScreenBackUnchanged) {
  WriteLog("CONTEST.144", 3);
  StartOn144();
  cp::SetWindow(2, 2, 78, 10);
  cp::SetTextAttr(0x2F);
  const auto before = cp::screen.cells;
  hl::PushKey(0x3200);  // Alt-M
  // The pause lets the saver run before a key arrives. The 'x' then wakes it and is used up, so
  // the Up behind it is the first key to act.
  hl::PushPause();
  hl::PushKeys({'x', key::Up});
  EXPECT_EQ(KeyLoop(), command::Moved);
  EXPECT_EQ(labelLog.currentQso, 2);
  EXPECT_EQ(cp::TextAttr(), 0x2F);
  // The comparison holds even after the move: three QSOs fit in the window, so Up from 3 to 2
  // shifts only the cursor and scrolls nothing.
  EXPECT_TRUE(cp::screen.cells == before);
}

TEST_F(Program, ABandWithoutLogsKeepsTheLoadedLogAndItsLabel) {
  WriteLog("CONTEST.144", 12);
  WriteLog("OTHER.432", 2);
  StartOn144();
  // Emptied on purpose: showing the SELECTED panel fills it again, so finding the set-up bytes
  // there later proves that the panel was redrawn.
  labelSettings.printerSetup.clear();
  // 10 GHz has no logs: the 144 log stays, redrawn with its last QSO.
  hl::PushKeys({key::Up, F(8), 'H', key::Enter, F(1)});
  RunUntilKeysRunOut();
  EXPECT_EQ(labelLog.logFileName, "CONTEST.144");
  EXPECT_EQ(labelLog.bandLabel, "144");
  // Up had moved to 11, so being back on 12 shows that the list was drawn anew.
  EXPECT_EQ(labelLog.currentQso, 12);
  EXPECT_EQ(labelSettings.printerSetup, std::string("\x1b\x40\x0f")) << "the panel ran again";
  // 432 MHz: its log, its label file, and the panel says so.
  hl::PushKeys({F(8), 'C', key::Enter, key::Enter});
  RunUntilKeysRunOut();
  EXPECT_EQ(labelLog.logFileName, "OTHER.432");
  EXPECT_EQ(labelLog.bandLabel, "432");
  EXPECT_EQ(QsoCount(), 2);
  EXPECT_EQ(hl::TextAt(3, 19, 22), "TARGET: OTHER.QSL");
  // Screen row 3 is the second QSO, and its band column now carries the new label.
  EXPECT_EQ(hl::TextAt(42, 44, 3), "432");
}

TEST_F(Program, StartUpWithoutOperatorFilesGoesStraightToTheDialog) {
  WriteLog("CONTEST.144", 1);
  hl::PushKeys({'B', key::Enter});
  // The file name and the five values. No menu comes first, since there is no .USR file to offer.
  for (const char* line : {"mine", "ok9zz", "rig", "ant", "jo00aa", "Zed"}) {
    hl::PushText(line);
    hl::PushKey(key::Enter);
  }
  // N declines to save, and Enter then picks the only log.
  hl::PushKeys({'N', key::Enter});
  StartUp();
  EXPECT_EQ(hl::TextAt(31, 46, 20), "CALL :  OK9ZZ   ");
  EXPECT_EQ(LogRow(1).substr(58, 8), "MINE    ") << "the typed name in the window";
  // The typed name stays in use for the window although nothing was saved under it.
  EXPECT_FALSE(files::Exists("MINE.USR"));
}

TEST_F(Program, FilesThatCannotBeReadOrWrittenEndTheProgramWithTheirError) {
  WriteLog("CONTEST.144", 3);
  files::Replace("JOE.USR", kJoe);
  ListFiles("USR");
  // Removed after listing, so the menu still offers a name whose file can no longer be opened.
  files::Remove("JOE.USR");
  hl::PushKeys({'A', key::Enter});
  EXPECT_EXIT(ChooseOperatorFile(), ::testing::ExitedWithCode(1), "I/O error 2 .*JOE\\.USR");
  // A directory of that name keeps the label file from being created, while the log itself can be
  // read.
  std::filesystem::create_directory("CONTEST.QSL");
  labelLog.extension = "144";
  ListFiles("144");
  // The first choice was read in a child process, so its keys are still queued here. That does no
  // harm: A and Enter pick the only log too.
  hl::PushKey(key::Enter);
  EXPECT_EXIT(ChooseLogFile(), ::testing::ExitedWithCode(1), "I/O error.*CONTEST\\.QSL");
}

TEST(CommandLine, HelpAndVersionPrintAndEndAndOtherArgumentsAreRefused) {
  struct Case {
    const char* argument;
    int status;
    const char* out;  // start of what stdout gets
    const char* err;
  };
  const Case cases[] = {
      {"--version", 0, "labelprint " KORVANT_VERSION " (LABELPRINT ver 1.3)\n", ""},
      {"--help", 0, "Usage: labelprint\n", ""},
      {"CONTEST", 2, "", "Usage: labelprint\n"},
      {"-h", 2, "", "labelprint: unknown option -h (usage: labelprint [--help | --version])\n"},
  };
  for (const Case& c : cases) {
    // argv needs writable characters, so the program name and the argument are copies, with a null
    // pointer after them as main would get it.
    char program[] = "labelprint";
    std::string argument = c.argument;
    char* argv[] = {program, argument.data(), nullptr};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = RunLabelprint(2, argv);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.argument;
    EXPECT_TRUE(out.starts_with(c.out)) << c.argument << ": " << out;
    EXPECT_TRUE(err.starts_with(c.err)) << c.argument << ": " << err;
    // starts_with is true for an empty expectation whatever was printed, so this check is what
    // catches unwanted output on stdout.
    EXPECT_EQ(out.empty(), std::string(c.out).empty()) << c.argument;
  }
}

}  // namespace
}  // namespace labelprint::testing
