// The operator files: the USER DATA dialog, the OPERATOR FILE menu, and the
// five lines of <name>.USR.
#include <gtest/gtest.h>

#include "fixture.h"

namespace labelprint::testing {
namespace {

// The tests queue keys for the dialog and the menu, then compare the values in operatorData, the
// bytes of the .USR file and the panel on the screen. EditOperatorData asks for a name and, if no
// such file exists, for five values and whether to save them; ChooseOperatorFile offers the listed
// files and falls back on that dialog. The menu works from labelLog.operatorFiles, so
// ListFiles("USR") has to run after files are made and before choosing. An empty key queue at the
// end shows that the dialog asked no fewer questions than expected.
class Operator : public LabelprintTest {
 protected:
  // Only queues the keys; nothing is read until the dialog runs, so all answers go in beforehand
  // and in the order of the questions.
  static void TypeLines(std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) {
      hl::PushText(l);
      hl::PushKey(key::Enter);
    }
  }
  // The order is that of the five lines in the file.
  static std::vector<std::string> Values() {
    const OperatorData& o = operatorData;
    return {o.call, o.tx, o.ant, o.locator, o.name};
  }
};

TEST_F(Operator, TypedNamesBecomeUpperCaseUsrNames) {
  struct Case {
    const char* typed;
    const char* base;
  };
  // The name is cut at its first dot, so "op.1.x" gives OP, then to eight characters. A slash, a
  // blank or nothing before the dot gives "", which means no usable name.
  const Case cases[] = {{"abc", "ABC"}, {"JOE.TXT", "JOE"}, {"abcdefghij", "ABCDEFGH"}, {"op.1.x", "OP"},
                        {"a/b", ""},    {"", ""},           {".USR", ""},            {"my op", ""}};
  for (const Case& c : cases) EXPECT_EQ(OperatorBaseName(c.typed), c.base) << c.typed;
}

TEST_F(Operator, ANewFileAsksForTheValuesAndSavesThem) {
  // The first line is the file name, the other five are the values. All are stored in upper case
  // but the last, which keeps "Joe" as typed.
  TypeLines({"abc", "ok1xyz", "ft817 10w", "yagi", "jo60aa", "Joe"});
  hl::PushKey('Y');
  hl::PushPause();
  hl::PushKey(' ');
  EditOperatorData();
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK1XYZ", "FT817 10W", "YAGI", "JO60AA", "Joe"}));
  EXPECT_EQ(operatorData.typedName, "ABC");
  EXPECT_EQ(*files::ReadAll("ABC.USR"), "OK1XYZ\r\nFT817 10W\r\nYAGI\r\nJO60AA\r\nJoe\r\n");
  EXPECT_EQ(hl::KeysLeft(), 0u);
  // Picked from the menu later: all five back, the typed name kept.
  ResetOperatorData();
  // A different name is put in first, to show that picking from the menu leaves typedName alone.
  operatorData.typedName = "EARLIER";
  ListFiles("USR");
  hl::PushKeys({'A', key::Enter});
  ChooseOperatorFile();
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK1XYZ", "FT817 10W", "YAGI", "JO60AA", "Joe"}));
  EXPECT_EQ(operatorData.typedName, "EARLIER");
  EXPECT_EQ(hl::TextAt(31, 46, 20), "CALL :  OK1XYZ  ");
  EXPECT_EQ(hl::TextAt(31, 46, 24), "NAME :  Joe     ");
}

// Typed past its field, every value keeps what was typed first: the rest
// is dropped as it is typed.
TEST_F(Operator, TypedValuesLongerThanTheirFieldsKeepTheirStart) {
  TypeLines({"longoperatorname", "ok1xyz/portable9x", "ic-9700 + pa 750w", "2x 16el yagi h-pol", "jo60aa12",
             "Josephine"});
  hl::PushKey('Y');
  hl::PushPause();
  hl::PushKey(' ');
  EditOperatorData();
  EXPECT_EQ(operatorData.typedName, "LONGOPER");
  // Call, rig and antenna hold 16 characters, the locator 6 and the name 8. "ok1xyz/portable9x"
  // has 17, so its final x is dropped and does not spill into the next field.
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK1XYZ/PORTABLE9", "IC-9700 + PA 750", "2X 16EL YAGI H-P",
                                                "JO60AA", "Josephin"}));
  EXPECT_TRUE(files::Exists("LONGOPER.USR"));
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(Operator, TheNameOfAnExistingFileFillsEveryValueWithoutAsking) {
  files::Replace("joe.usr", kJoe);
  // One line is all that is queued, so any further question would run out of keys. "joe.txt"
  // becomes JOE, which finds joe.usr despite its lower case.
  TypeLines({"joe.txt"});
  EditOperatorData();
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK1XYZ", "FT817", "YAGI", "JO60AA", "Joe"}));
  EXPECT_EQ(operatorData.fileName, "JOE.USR");
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(Operator, NoAtTheSaveQuestionKeepsTheValuesAndWritesNothing) {
  TypeLines({"new", "ok2aa", "ic202", "dipole", "jn79aa", "eva"});
  hl::PushKeys({0x4800, 'Y'});  // an arrow answers no; its second half is no answer either
  EditOperatorData();
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK2AA", "IC202", "DIPOLE", "JN79AA", "eva"}));
  EXPECT_FALSE(files::Exists("NEW.USR"));
  // The question used up both halves of the arrow and nothing more.
  EXPECT_EQ(cp::ReadKey(), 'Y') << "the Y after the arrow is the next key";
  ListFiles("USR");
  EXPECT_TRUE(labelLog.operatorFiles.empty());
}

TEST_F(Operator, ANameThatCannotBeAFileIsAskedForAgain) {
  // The first three give an empty base name, so each is followed by the same question; "ok" is the
  // first that passes.
  TypeLines({"../x", "", "a b", "ok"});
  TypeLines({"c", "t", "a", "l", "n"});
  // Enter counts as yes at the save question.
  hl::PushKey(key::Enter);
  hl::PushPause();
  hl::PushKey(' ');
  EditOperatorData();
  EXPECT_EQ(operatorData.fileName, "OK.USR");
  EXPECT_TRUE(files::Exists("OK.USR"));
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(Operator, AShortFileGivesEmptyValuesAndLongLinesAreCut) {
  files::Replace("SHORT.USR", "OK1ABCDEFGHIJKLMNOP\r\nTX\r\n");
  operatorData.fileName = "SHORT.USR";
  ReadOperatorFile();
  // The first line has 19 characters and is cut to 16; the three lines the file lacks become empty
  // values.
  EXPECT_EQ(Values(), (std::vector<std::string>{"OK1ABCDEFGHIJKLM", "TX", "", "", ""}));
  files::Replace("LONG.USR", "C\r\nT\r\nA\r\nJO60AAXX\r\nVeryLongName\r\n");
  operatorData.fileName = "LONG.USR";
  ReadOperatorFile();
  EXPECT_EQ(Values(), (std::vector<std::string>{"C", "T", "A", "JO60AA", "VeryLong"}));
}

TEST_F(Operator, EscAndNewFileOpenTheDialogAndAnEmptyListGoesStraightThere) {
  files::Replace("JOE.USR", kJoe);
  ListFiles("USR");
  // With one file, A is JOE and B is NEW FILE. Esc acts at once, while a letter only moves the bar
  // and needs Enter.
  for (uint16_t choice : {uint16_t{key::Esc}, uint16_t{'B'}}) {
    hl::PushKey(choice);
    if (choice != key::Esc) hl::PushKey(key::Enter);
    TypeLines({"JOE"});
    ChooseOperatorFile();
    EXPECT_EQ(operatorData.typedName, "JOE");
    EXPECT_EQ(operatorData.call, "OK1XYZ");
    EXPECT_EQ(hl::KeysLeft(), 0u);
  }
  labelLog.operatorFiles.clear();
  ResetOperatorData();
  // With no names there is no menu to take a key, so the typed name goes straight to the dialog.
  TypeLines({"JOE"});
  ChooseOperatorFile();
  EXPECT_EQ(hl::TextAt(31, 46, 23), "LOC  :  JO60AA  ") << "the panel shows the values at once";
}

TEST_F(Operator, TwentyTwoNamesScrollInADialogThatFitsTheScreen) {
  for (int i = 0; i < 22; ++i) files::Replace("OP" + std::to_string(i) + ".USR", "CALL" + std::to_string(i) + "\r\n");
  ListFiles("USR");
  ASSERT_EQ(labelLog.operatorFiles.size(), 22u);
  // The order of the list is not assumed, so the last name is read from it. Dropping "OP" leaves
  // the number that its call must carry.
  const std::string last = labelLog.operatorFiles[21];
  // V is the 22nd name; the dialog's bottom edge is on row 25.
  hl::PushKeys({'V', key::Enter});
  ChooseOperatorFile();
  EXPECT_EQ(operatorData.fileName, last + ".USR");
  EXPECT_EQ(operatorData.call, "CALL" + last.substr(2));
  EXPECT_EQ(labelLog.operatorRow, 21);
  // Down from there reaches NEW FILE..., scrolled into sight.
  hl::PushKeys({key::Down, key::Down});
  // Running out of keys leaves the menu open, so its rows can be checked. The 22 visible rows then
  // hold B to W.
  EXPECT_THROW(ChooseOperatorFile(), hl::OutOfKeys);
  EXPECT_EQ(cp::CellAt(53, 24).ch, 0xC8) << "bottom-left corner on row 25";
  EXPECT_EQ(hl::TextAt(60, 71, 24), "W.  NEW FILE");
  EXPECT_EQ(hl::AttrAt(60, 24) & 0x70, 0x40) << "the bar is on it";
  EXPECT_EQ(hl::TextAt(60, 63, 3), "B.  ") << "the first row scrolled away";
  // Forgets the dialog that the exception left open, before the menu is opened again.
  console::ResetDialogStack();
  hl::PushKeys({'W', key::Enter});
  TypeLines({"OP3"});
  ChooseOperatorFile();
  EXPECT_EQ(operatorData.typedName, "OP3");
}

}  // namespace
}  // namespace labelprint::testing
