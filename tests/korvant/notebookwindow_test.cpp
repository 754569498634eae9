#include "korvant/app/notebookwindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/platform/keyboard.h"
#include "korvant/data/locator.h"
#include "korvant/state/notebook.h"
#include "korvant/state/points.h"
#include "korvant/state/qsotable.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

class NotebookWindowTest : public OutputTest {
 protected:
  static void Fill(int entries) {
    ClearNotebook(notebook);
    for (int i = 1; i <= entries; ++i) {
      NotebookEntry& e = notebook.entries[static_cast<std::size_t>(i)];
      SetText(e.call, "QX" + std::to_string(i));
      SetText(e.locator, "JO70AA");
      e.qrb = static_cast<int16_t>(i);
      SetText(e.remarks, "NOTE " + std::to_string(i));
    }
    notebook.count = entries + 1;
  }
  static const NotebookEntry& At(int n) { return notebook.entries[static_cast<std::size_t>(n)]; }
  // The call shown on window row 1..6 (screen row 2 + row, from column 26).
  static std::string CallOnRow(int row) {
    std::string s = hl::TextAt(26, 39, 2 + row);
    return s.substr(0, s.find(' '));
  }
  // Keys for one whole line: call, locator (Enter computes the distance),
  // remarks and Enter for the next line.
  static void TypeLine(const std::string& call, const std::string& locator, const std::string& remarks) {
    hl::PushText(call + "\r" + locator + "\r" + remarks + "\r");
  }
};

TEST_F(NotebookWindowTest, LinesTypedAreStoredWithTheirDistance) {
  TypeLine("qx1ab", "jo70aa", "sked 2200");
  TypeLine("QX2CD", "JO7", "");  // not a whole locator: no distance
  TypeLine("QX3EF", "ZZ99ZZ", "bad");  // not a locator at all
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  ASSERT_EQ(notebook.count, 4);
  EXPECT_EQ(Text(At(1).call), "QX1AB") << "keys are upper-cased";
  EXPECT_EQ(Text(At(1).locator), "JO70AA");
  EXPECT_EQ(At(1).qrb, QrbFromOwnPosition("JO70AA").distance);
  EXPECT_GT(At(1).qrb, 0);
  EXPECT_EQ(Text(At(1).remarks), "SKED 2200");
  EXPECT_EQ(At(2).qrb, 0);
  EXPECT_EQ(At(3).qrb, 0);
  std::string file = ReadFile("EVHF.NOT");
  ASSERT_EQ(file.size(), 3 * sizeof(NotebookEntry));
  EXPECT_EQ(file.substr(0, 6), std::string("\x05QX1AB", 6));
}

TEST_F(NotebookWindowTest, TheWindowClosesAsItOpened) {
  std::string before;
  for (int r = 1; r <= 25; ++r) before += hl::RowText(r);
  hl::PushKey(key::Esc);
  NotebookWindow();
  std::string after;
  for (int r = 1; r <= 25; ++r) after += hl::RowText(r);
  EXPECT_EQ(after, before);
}

TEST_F(NotebookWindowTest, ALineTypedWithoutEnterIsKept) {
  Fill(2);
  hl::PushText("QX9ZZ");
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(notebook.count, 4);
  EXPECT_EQ(ReadFile("EVHF.NOT").size(), 3 * sizeof(NotebookEntry));
}

TEST_F(NotebookWindowTest, EnterInTheRemarksOfEntry1000StaysThere) {
  Fill(999);
  notebook.count = 1000;
  hl::PushKey(' ');  // for the notice that the line is not saved
  hl::PushText("QX1000\r\rLAST\r");  // Tab-free: Enter in the locator computes 0
  hl::PushText("AGAIN");              // the call field of the same entry
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(notebook.count, 1000);
  EXPECT_EQ(Text(At(1000).call), "AGAIN0") << "the call field starts at its first character, overwriting";
  EXPECT_EQ(Text(At(1000).remarks), "LAST");
  EXPECT_EQ(CallOnRow(6), "");  // the window has closed
}

// The file holds 999 entries: the window's last line is never saved, and
// the operator is told so whenever that line is reached.
TEST_F(NotebookWindowTest, TheLastLineTellsThatItIsNotSaved) {
  auto noticeShown = [] {
    for (int r = 10; r <= 14; ++r)
      if (hl::RowText(r).find("NOTEBOOK FULL: THIS LAST LINE IS NOT SAVED") != std::string::npos) return true;
    return false;
  };
  Fill(998);
  TypeLine("QX999", "JO70AA", "NINE");  // Enter in the remarks of 999: on to line 1000
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);  // the notice waits for a key
  EXPECT_TRUE(noticeShown());
  EXPECT_EQ(notebook.count, 1000);
  console::ResetDialogStack();
  cp::SetWindow(1, 1, 80, 25);
  cp::ClearWindow();  // the box of the run given up

  // Opened on line 1000, the window tells it first; any key goes on.
  OpenLogWindow();
  hl::PushKey('x');
  hl::PushText("QX1000");
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_FALSE(noticeShown());
  EXPECT_EQ(Text(At(1000).call), "QX1000");
  std::string file = ReadFile("EVHF.NOT");
  ASSERT_EQ(file.size(), 999 * sizeof(NotebookEntry));
  EXPECT_EQ(file.substr(998 * sizeof(NotebookEntry), 6), std::string("\x05QX999", 6));

  // Lines below the last one say nothing.
  Fill(5);
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

// The notebook file that cannot be written is told in a box; given up, the
// contest goes on with the notes in memory, and a later save writes them.
TEST_F(NotebookWindowTest, AFailedWriteIsToldAndTheContestGoesOn) {
  Fill(2);
  std::filesystem::create_directory("EVHF.NOT");
  hl::PushKey(key::Esc);  // closes the window: the write fails
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);
  std::string screen;
  for (int r = 1; r <= 25; ++r) screen += hl::RowText(r);
  EXPECT_NE(screen.find("I/O error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EVHF.NOT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Esc: go on without it"), std::string::npos) << screen;
  console::ResetDialogStack();

  OpenLogWindow();
  hl::PushKeys({key::Esc, key::Esc});  // the window, then the box: given up
  NotebookWindow();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(notebook.count, 3);
  std::filesystem::remove("EVHF.NOT");
  EXPECT_TRUE(SaveNotebook());
  EXPECT_EQ(ReadFile("EVHF.NOT").size(), 2 * sizeof(NotebookEntry));
}

TEST_F(NotebookWindowTest, CopyGivesTheQsoBeingEnteredCallAndLocator) {
  Fill(3);
  hl::PushKeys({key::Up, key::Up, key::CtrlEnter});  // from the free line up to entry 2
  NotebookWindow();
  EXPECT_EQ(Text(Qso(qsoTable.newNumber).call), "QX2");
  EXPECT_EQ(Text(Qso(qsoTable.newNumber).locator), "JO70AA");
  // Ctrl-J is the same key code, from the locator field this time.
  hl::PushKeys({key::Up, key::Enter, 10});
  NotebookWindow();
  EXPECT_EQ(Text(Qso(qsoTable.newNumber).call), "QX3");
}

// Rows 1..6 of the open window, as the calls they show.
std::vector<std::string> ShownCalls() {
  std::vector<std::string> calls;
  for (int row = 1; row <= 6; ++row) {
    std::string s = hl::TextAt(26, 39, 2 + row);
    calls.push_back(s.substr(0, s.find(' ')));
  }
  return calls;
}

TEST_F(NotebookWindowTest, OpensOnTheFreeLineBelowTheLastFiveEntries) {
  Fill(10);
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);  // the window stays open
  EXPECT_EQ(ShownCalls(), (std::vector<std::string>{"QX6", "QX7", "QX8", "QX9", "QX10", ""}));
  EXPECT_EQ(hl::TextAt(41, 52, 3), "JO70AA     6");
  EXPECT_EQ(hl::TextAt(56, 62, 3), "NOTE 6 ");
  EXPECT_EQ(hl::TextAt(24, 24, 2), "\xC9");
  EXPECT_EQ(hl::TextAt(46, 63, 19), " \x18       -  ONE UP");
  EXPECT_EQ(hl::TextAt(46, 75, 23), " CTR-ENT -  COPY RECORD TO LOG");
  EXPECT_EQ(hl::AttrAt(30, 5) >> 4, 1) << "background 1";
  EXPECT_EQ(cp::WhereY(), 6);
  EXPECT_EQ(cp::WhereX(), 2);
}

TEST_F(NotebookWindowTest, UpAndDownKeepTheCurrentEntryInTheWindow) {
  Fill(10);
  struct Case {
    std::vector<uint16_t> keys;
    std::vector<std::string> shown;
    int row;
  } cases[] = {
      {{key::Up}, {"QX6", "QX7", "QX8", "QX9", "QX10", ""}, 5},
      {std::vector<uint16_t>(5, key::Up), {"QX6", "QX7", "QX8", "QX9", "QX10", ""}, 1},
      {std::vector<uint16_t>(6, key::Up), {"QX5", "QX6", "QX7", "QX8", "QX9", "QX10"}, 1},
      {std::vector<uint16_t>(10, key::Up), {"QX1", "QX2", "QX3", "QX4", "QX5", "QX6"}, 1},
      {std::vector<uint16_t>(12, key::Up), {"QX1", "QX2", "QX3", "QX4", "QX5", "QX6"}, 1},
      {{key::Down}, {"QX6", "QX7", "QX8", "QX9", "QX10", ""}, 6},
  };
  for (const Case& c : cases) {
    SetUp();
    Fill(10);
    for (uint16_t k : c.keys) hl::PushKey(k);
    EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);
    EXPECT_EQ(ShownCalls(), c.shown) << c.keys.size() << " keys";
    EXPECT_EQ(cp::WhereY(), c.row) << c.keys.size() << " keys";
  }
  // Down again from the top row at entry 1 walks back, redrawing at row 6.
  SetUp();
  Fill(10);
  for (int i = 0; i < 10; ++i) hl::PushKey(key::Up);
  for (int i = 0; i < 7; ++i) hl::PushKey(key::Down);
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);
  EXPECT_EQ(ShownCalls(), (std::vector<std::string>{"QX3", "QX4", "QX5", "QX6", "QX7", "QX8"}));
}

TEST_F(NotebookWindowTest, EnterOnTheLastRowScrolls) {
  Fill(10);
  TypeLine("QX11", "JO70AA", "");
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);
  EXPECT_EQ(ShownCalls(), (std::vector<std::string>{"QX7", "QX8", "QX9", "QX10", "QX11", ""}));
  EXPECT_EQ(notebook.count, 12);
}

TEST_F(NotebookWindowTest, FieldEditing) {
  struct Case {
    std::vector<uint16_t> keys;
    const char* call;
  } cases[] = {
      {{'A', 'B', 'C'}, "ABC"},
      {{'A', 'B', 'C', key::Backspace}, "AB"},
      {{'A', 'B', 'C', key::Left, key::Left, key::Del}, "AC"},
      {{'A', 'B', 'C', key::Left, 'X'}, "ABX"},
      {{'a', '%', '&', 'z', '{', ' '}, "A&Z "},
      {{'A', key::Right, key::Right, 'B'}, "AB"},
  };
  for (const Case& c : cases) {
    SetUp();
    for (uint16_t k : c.keys) hl::PushKey(k);
    hl::PushKey(key::Esc);
    NotebookWindow();
    EXPECT_EQ(Text(At(1).call), c.call);
  }
  SetUp();
  hl::PushText(std::string(20, 'Q') + "\r" + "JO70AAXX\t" + std::string(25, 'R'));
  hl::PushKey(key::Esc);
  NotebookWindow();
  EXPECT_EQ(Text(At(1).call), std::string(14, 'Q'));
  EXPECT_EQ(Text(At(1).locator), "JO70AA");
  EXPECT_EQ(At(1).qrb, 0) << "Tab leaves the locator without a distance";
  EXPECT_EQ(Text(At(1).remarks), std::string(19, 'R'));
}

TEST_F(NotebookWindowTest, CtrlNWritesTheFileFromTheCallField) {
  Fill(2);
  hl::PushKey(14);
  EXPECT_THROW(NotebookWindow(), hl::OutOfKeys);
  EXPECT_EQ(ReadFile("EVHF.NOT").size(), 2 * sizeof(NotebookEntry));
}

}  // namespace
}  // namespace korvant::testing
