#include "dbmerge/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/platform/filelock.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "korvant/data/dbline.h"
#include "tests/child_process.h"
#include "tests/dbmerge/scratch.h"

namespace {

using namespace dbmerge;
using namespace dbmerge_test;
namespace hl = console::platform::headless;
using console::platform::key::Enter;
using console::platform::key::Esc;
using korvant::calldb::FormatDbLine;

// Text on the panel, in positions relative to its inside (which starts at
// screen column 16, row 3).
std::string PanelText(int x, int y, size_t length) {
  return hl::TextAt(15 + x, 15 + x + static_cast<int>(length) - 1, 2 + y);
}
std::string MessageRow() { return PanelText(1, 8, 49); }
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// a.dat folds QX1AB/KP20LE and keeps a band byte of 26 and a 14-character
// line; b.dat folds into band bytes 13 and 10 and shares QX2CD/JO20AA.
const std::string kInputA = std::string("QX1AB   KP20LE\x02\r\n") + "qx1ab   kp20le\x04\r\n" +
                            "QX2CD   JO20AA\x1a\r\n" + "QX3EF   JN59XX\r\n" +
                            "QX1AB   KP20LF\x01\r\n";
const std::string kInputB = std::string("QX9ZZ   IO91AA\x08\r\n") + "QX2CD   JO20AA\x0d\r\n" +
                            "QX2CD   JO20AA\x01\r\n" + "QX9ZZ   IO91AA\x0a\r\n";
const std::string kCompressedA =
    FormatDbLine("QX1AB", "KP20LE", 6) + FormatDbLine("QX2CD", "JO20AA", 26) +
    FormatDbLine("QX3EF", "JN59XX", 0) + FormatDbLine("QX1AB", "KP20LF", 1);
const std::string kCompressedB =
    FormatDbLine("QX9ZZ", "IO91AA", 10) + FormatDbLine("QX2CD", "JO20AA", 13);
const std::string kResult =
    FormatDbLine("QX1AB", "KP20LE", 6) + FormatDbLine("QX2CD", "JO20AA", 31) +
    FormatDbLine("QX3EF", "JN59XX", 0) + FormatDbLine("QX1AB", "KP20LF", 1) +
    FormatDbLine("QX9ZZ", "IO91AA", 10);

class DbMergeRun : public testing::Test {
 protected:
  void SetUp() override {
    hl::Start();
    WriteFile("a.dat", kInputA);
    WriteFile("b.dat", kInputB);
  }
  ScratchDir dir;
};

TEST_F(DbMergeRun, DrawsThePanelWithItsUsage) {
  EXPECT_EQ(RunDbMerge({"a.dat", "b.dat", "r.dat", "extra"}), RunEnd::TooManyNames);
  EXPECT_EQ(hl::TextAt(15, 65, 2), "\xC9" + std::string(49, '\xCD') + "\xBB");
  EXPECT_EQ(hl::TextAt(15, 65, 11), "\xC8" + std::string(49, '\xCD') + "\xBC");
  EXPECT_EQ(hl::AttrAt(15, 2), 0x2F);
  EXPECT_EQ(PanelText(9, 1, 7), "KORVANT");
  EXPECT_EQ(hl::AttrAt(15 + 9, 3), 0x21);
  EXPECT_EQ(PanelText(14, 2, 24), "DBase compressor ver 1.2");
  EXPECT_EQ(PanelText(1, 3, 49), std::string(49, '\xC4'));
  EXPECT_EQ(PanelText(6, 4, 40), "USAGE:  DBMERGE [file1] [file2] [file3] ");
  EXPECT_EQ(PanelText(14, 5, 27), "file1,file2  -  input files");
  EXPECT_EQ(PanelText(14, 6, 27), "file3        -  result file");
  EXPECT_EQ(PanelText(1, 7, 49), std::string(49, '\xC4'));
  EXPECT_EQ(MessageRow(), std::string(49, ' '));
  EXPECT_EQ(hl::TextAt(1, 14, 5), std::string(14, ' '));  // the rest of the screen cleared
}

TEST_F(DbMergeRun, PanelIsPrintableAsTextForTheOrdinaryScreen) {
  RunDbMerge({});
  std::string utf8 = PanelAsText(true);
  std::string topEdge;
  for (int k = 0; k < 49; ++k) topEdge += "\u2550";
  EXPECT_EQ(utf8.substr(0, utf8.find('\n')), std::string(14, ' ') + "\u2554" + topEdge + "\u2557");
  EXPECT_NE(utf8.find("\u2551       Error  -  file name missing..."), std::string::npos);
  EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '\n'), 10);

  std::string ascii = PanelAsText(false);
  EXPECT_NE(ascii.find("Error  -  file name missing..."), std::string::npos);
  EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(),
                          [](char c) { return static_cast<uint8_t>(c) < 0x80; }));
}

TEST_F(DbMergeRun, RefusesNamesBeforeWritingAnything) {
  WriteFile("a.txt", kInputB);
  WriteFile("a.old", "backup of an earlier run\r\n");
  struct Case {
    std::vector<std::string> params;
    RunEnd end;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, RunEnd::NamesMissing, "Error  -  file name missing..."},
      {{"a.dat", "b.dat"}, RunEnd::NamesMissing, "Error  -  file name missing..."},
      {{"a.dat", "b.dat", "a*b"}, RunEnd::NameRefused, "Error - file A*B not allowed!"},
      {{"a.dat", "b.dat", "r dat"}, RunEnd::NameRefused, "Error - file R DAT not allowed!"},
      {{"a.dat", "b.dat", "a.dat"}, RunEnd::NameRefused, "Error - file A.DAT not allowed!"},
      {{"a.dat", "b.dat", "B.dat"}, RunEnd::NameRefused, "Error - file B.DAT not allowed!"},
      {{"a.dat", "b.dat", "b.old"}, RunEnd::NameRefused, "Error - file B.OLD not allowed!"},
      {{"a.dat", "b.dat", "db2.tmp"}, RunEnd::NameRefused, "Error - file DB2.TMP not allowed!"},
      {{"a.dat", "a.txt", "r.dat"}, RunEnd::NameRefused, "Error - file A.TXT not allowed!"},
      {{"a.dat", "a.dat", "r.dat"}, RunEnd::NameRefused, "Error - file A.DAT not allowed!"},
      {{"a.old", "b.dat", "r.dat"}, RunEnd::NameRefused, "Error - file A.OLD not allowed!"},
      {{"db1.tmp", "b.dat", "r.dat"}, RunEnd::NameRefused, "Error - file DB1.TMP not allowed!"},
      {{"a.dat", "nothere.dat", "r.dat"},
       RunEnd::InputMissing,
       "Error - file NOTHERE.DAT not found..."},
      {{"nothere.dat", "b.dat", "r.dat"},
       RunEnd::InputMissing,
       "Error - file NOTHERE.DAT not found..."},
  };
  const auto before = DirectoryContents();
  for (const Case& c : cases) {
    hl::Start();
    std::string what = c.params.empty() ? "no names" : c.params.back();
    EXPECT_EQ(RunDbMerge(c.params), c.end) << what;
    EXPECT_EQ(MessageRow(), Padded(std::string(7, ' ') + c.message, 49)) << what;
    EXPECT_EQ(DirectoryContents(), before) << what;
  }
}

// The tables hold 7899 lines: a longer input would lose its tail, and the
// next run replace the .OLD that held the only full copy.
TEST_F(DbMergeRun, AnInputLongerThanTheTablesIsRefusedBeforeAnythingIsWritten) {
  std::string big;
  for (int i = 0; i < 9000; ++i) big += FormatDbLine("QX" + std::to_string(i), "JO60AA", 1);
  for (const char* which : {"a.dat", "b.dat"}) {
    WriteFile("a.dat", kInputA);
    WriteFile("b.dat", kInputB);
    WriteFile(which, big);
    const auto before = DirectoryContents();
    hl::Start();
    EXPECT_EQ(RunDbMerge({"a.dat", "b.dat", "r.dat"}), RunEnd::InputTooLong) << which;
    EXPECT_EQ(DirectoryContents(), before) << which;
    std::string name = which[0] == 'a' ? "A.DAT" : "B.DAT";
    EXPECT_EQ(MessageRow(), Padded("       Error - " + name + ": 9000 lines, max. 7899!", 49)) << which;
  }
  // 7899 lines are merged.
  WriteFile("a.dat", big.substr(0, 7899 * 17));
  WriteFile("b.dat", kInputB);
  hl::Start();
  EXPECT_EQ(RunDbMerge({"a.dat", "b.dat", "r.dat"}), RunEnd::Completed);
}

TEST_F(DbMergeRun, MergesCompressesAndKeepsTheInputsAsOld) {
  EXPECT_EQ(RunDbMerge({"a.dat", "B.DAT", "result.dat"}), RunEnd::Completed);
  EXPECT_EQ(ReadFile("RESULT.DAT"), kResult);
  EXPECT_EQ(ReadFile("a.dat"), kCompressedA);  // the name on disk is kept
  EXPECT_EQ(ReadFile("b.dat"), kCompressedB);
  EXPECT_EQ(ReadFile("A.OLD"), kInputA);
  EXPECT_EQ(ReadFile("B.OLD"), kInputB);
  EXPECT_EQ(DirectoryContents().size(), 5u);  // DB1.TMP and DB2.TMP used up

  EXPECT_EQ(PanelText(1, 4, 49), Padded("        File   A.DAT = 4 rec. => 3", 49));
  EXPECT_EQ(PanelText(1, 5, 49), Padded("        File   B.DAT = 2 rec. => 1", 49));
  EXPECT_EQ(PanelText(1, 6, 49), Padded("            Compressed records = 1", 49));
  EXPECT_EQ(MessageRow(), Padded("           Result RESULT.DAT = 5 rec", 49));
}

TEST_F(DbMergeRun, ASecondRunReplacesTheBackupsOfTheFirst) {
  ASSERT_EQ(RunDbMerge({"a.dat", "b.dat", "r1.dat"}), RunEnd::Completed);
  hl::Start();
  ASSERT_EQ(RunDbMerge({"a.dat", "b.dat", "r2.dat"}), RunEnd::Completed);
  EXPECT_EQ(ReadFile("A.OLD"), kCompressedA);
  EXPECT_EQ(ReadFile("a.dat"), kCompressedA);
  EXPECT_EQ(ReadFile("R2.DAT"), kResult);
  EXPECT_EQ(DirectoryContents().size(), 6u);
}

TEST_F(DbMergeRun, EmptyAndGarbageInputsGiveResultsByTheReadingRules) {
  WriteFile("empty.dat", "");
  // Worked out by hand from the reading rules: a long line is cut after its
  // band byte; a lower-case twin with a band byte and an LF folds into it
  // (2 | 5 = 7); a short line has no locator and no bands; an empty line is
  // a record of nothing; a last line without its end still counts.
  const std::string junk = std::string("QX1AB   KP20LE\x02 and a comment\r\n") + "qx1ab   kp20le\x05\n" +
                           "SHORT\r\n" + "\r\n" + "\x01\x02";
  WriteFile("junk.dat", junk);
  EXPECT_EQ(RunDbMerge({"empty.dat", "junk.dat", "r.dat"}), RunEnd::Completed);
  EXPECT_EQ(ReadFile("EMPTY.OLD"), "");
  EXPECT_EQ(ReadFile("empty.dat"), "");
  EXPECT_EQ(ReadFile("R.DAT"), FormatDbLine("QX1AB", "KP20LE", 7) + FormatDbLine("SHORT", "", 0) +
                                   FormatDbLine("", "", 0) + FormatDbLine("\x01\x02", "", 0));
  EXPECT_EQ(MessageRow(), Padded("           Result R.DAT = 4 rec", 49));

  hl::Start();
  EXPECT_EQ(RunDbMerge({"empty.dat", "empty.old", "r2.dat"}), RunEnd::NameRefused);
}

TEST_F(DbMergeRun, OverwriteQuestionDeclinedChangesNothing) {
  WriteFile("r.dat", "keep me\r\n");
  const auto before = DirectoryContents();
  for (uint16_t answer : {uint16_t{'N'}, uint16_t{'n'}, Enter, Esc}) {
    hl::Start();
    DrawPanel();
    hl::PushKey(answer);
    EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::OverwriteDeclined) << answer;
    EXPECT_EQ(MessageRow(), Padded("       EXIT  -  Program aborted by user!", 49)) << answer;
    EXPECT_EQ(DirectoryContents(), before) << answer;
  }
}

TEST_F(DbMergeRun, OverwriteQuestionShowsTheNameAndYReplaces) {
  WriteFile("r.dat", "old result\r\n");
  DrawPanel();
  EXPECT_THROW(RunSteps({"a.dat", "b.dat", "r.dat"}),
               hl::OutOfKeys);  // waiting for the answer
  const std::string question = " File R.DAT exist! Overwrite? Y/N";
  EXPECT_EQ(MessageRow(), Padded("    " + question, 49));
  EXPECT_EQ(console::platform::WhereX(), 5 + static_cast<int>(question.size()) - 1);
  EXPECT_EQ(console::platform::WhereY(), 8);
  EXPECT_EQ(ReadFile("r.dat"), "old result\r\n");

  hl::Start();
  DrawPanel();
  hl::PushKeys({'y', 'x'});  // the x is dropped by the merge
  EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::Completed);
  EXPECT_EQ(ReadFile("r.dat"), kResult);
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(DbMergeRun, EscAtTheStartOfTheMergeLeavesInputsAndTemporaries) {
  WriteFile("r.dat", "old result\r\n");
  DrawPanel();
  hl::PushKeys({'Y', Esc});  // the ESC waits until the merge looks at the keys
  EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::MergeAborted);
  EXPECT_EQ(MessageRow(), Padded("        Program aborted by user...", 49));
  // Nothing merged yet: the old result stands, as it does after a kill in
  // the merge (the result is written once, at its end).
  EXPECT_EQ(ReadFile("r.dat"), "old result\r\n");
  EXPECT_EQ(ReadFile("a.dat"), kInputA);
  EXPECT_EQ(ReadFile("b.dat"), kInputB);
  EXPECT_EQ(ReadFile("DB1.TMP"), kCompressedA);
  EXPECT_EQ(ReadFile("DB2.TMP"), kCompressedB);
  EXPECT_FALSE(std::filesystem::exists("A.OLD"));
  EXPECT_FALSE(std::filesystem::exists("B.OLD"));
}

// A run killed half-way leaves its temporaries, and a replace it was in its
// hidden one; the next run removes them even when it goes no further than
// the overwrite question.
TEST_F(DbMergeRun, WhatAKilledRunLeftGoesAtTheNextStart) {
  WriteFile("r.dat", "old result\r\n");
  const auto before = DirectoryContents();
  WriteFile("DB1.TMP", "half");
  WriteFile("DB2.TMP", "half");
  ASSERT_GT(testsupport::KillInReplace("R.DAT"), 0);
  ASSERT_EQ(DirectoryContents().size(), before.size() + 3);
  DrawPanel();
  hl::PushKey('N');
  EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::OverwriteDeclined);
  EXPECT_EQ(DirectoryContents(), before);
}

// A file whose lock another process holds (a station saving CALL_LOC.DAT,
// another dbmerge) is not read, written or renamed: after the wait the run
// ends, and nothing has changed. The holder here is a lock of this process,
// which excludes the run's own as another process's would.
TEST_F(DbMergeRun, AFileInUseByAnotherIsLeftAlone) {
  WriteFile("r.dat", "old result\r\n");
  const struct {
    const char* held;
    const char* shown;
  } cases[] = {{"a.dat", "A.DAT"}, {"B.DAT", "B.DAT"}, {"r.dat", "R.DAT"}, {"DB1.TMP", "DB1.TMP"}};
  for (const auto& c : cases) {
    console::platform::FileLock other;
    ASSERT_FALSE(console::platform::LockFile(c.held, other, 0)) << c.held;
    const auto before = DirectoryContents();
    hl::Start();
    DrawPanel();
    run.lockWaitMs = 0;
    hl::PushKey('Y');
    EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::FileInUse) << c.held;
    EXPECT_EQ(MessageRow(), Padded("       Error - file " + std::string(c.shown) + " in use!", 49)) << c.held;
    EXPECT_EQ(DirectoryContents(), before) << c.held;
    console::platform::UnlockFile(other);
  }
  // Free again, the run goes through.
  hl::Start();
  DrawPanel();
  hl::PushKey('Y');
  EXPECT_EQ(RunSteps({"a.dat", "b.dat", "r.dat"}), RunEnd::Completed);
  EXPECT_EQ(ReadFile("r.dat"), kResult);
  for (const auto& [name, bytes] : DirectoryContents()) EXPECT_NE(name[0], '.') << name << " was left";
}

TEST_F(DbMergeRun, FailedRenameLeavesTheInputsWhereTheyWere) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must run in this directory
  std::filesystem::create_directory("B.OLD");
  WriteFile("B.OLD/in the way", "");
  EXPECT_EXIT(RunDbMerge({"a.dat", "b.dat", "r.dat"}), testing::ExitedWithCode(1), "rename");
  EXPECT_EQ(ReadFile("a.dat"), kInputA);
  EXPECT_EQ(ReadFile("b.dat"), kInputB);
  EXPECT_FALSE(std::filesystem::exists("A.OLD"));
  EXPECT_EQ(ReadFile("R.DAT"), kResult);
  EXPECT_EQ(ReadFile("DB1.TMP"), kCompressedA);
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(IsValidFileName, RefusesBlanksAndReservedCharactersInTheFirstTwelve) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"RESULT.DAT", true}, {"CALL_LOC.DAT", true}, {"my-db.new", true},     {"A", true},
      {"", false},          {"A*B", false},         {"A B", false},          {"A?", false},
      {"(A)", false},       {"A+B", false},         {"A,B", false},          {"DIR/A", false},
      {"C:A", false},       {"A;B", false},         {"<A>", false},          {"A=B", false},
      {"[A]", false},       {"A\\B", false},        {"ABCDEFGHIJKL*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name;
}

TEST(ProgressText, TwoDecimalsInFiveColumns) {
  EXPECT_EQ(ProgressText(1, 7899), " 0.01 %");
  EXPECT_EQ(ProgressText(1, 3), "33.33 %");
  EXPECT_EQ(ProgressText(2, 3), "66.67 %");
  EXPECT_EQ(ProgressText(15798, 15798), "100.00 %");
}

TEST(BackupName, IsTheNameUpToItsFirstDotWithOld) {
  EXPECT_EQ(BackupName("A.DAT"), "A.OLD");
  EXPECT_EQ(BackupName("CALL_LOC.DAT"), "CALL_LOC.OLD");
  EXPECT_EQ(BackupName("NODOT"), "NODOT.OLD");
  EXPECT_EQ(BackupName("A.B.C"), "A.OLD");
  EXPECT_EQ(BackupName("ABCDEFGHIJ"), "ABCDEFGHIJ.O");
}

}  // namespace
