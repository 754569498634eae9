/*
 * Runs the dialogs, menus, line editor and field helpers on a headless screen with scripted keys.
 * A wait for a key after the script has run out throws OutOfKeys, and the tests use that to look
 * at a dialog that is still open. Others capture the console before a call and compare it
 * afterwards, to prove that all of it was given back. Expected positions are screen columns and
 * rows counted from 1, while the calls under test mostly take positions inside the current window.
 */
#include "console/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace console {
namespace {

namespace cp = platform;
namespace hl = platform::headless;
namespace key = platform::key;

// The dialog stack is emptied before and after each test, because one that ends a wait with
// OutOfKeys leaves its dialog on the stack.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    hl::Start();
    ResetDialogStack();
  }
  void TearDown() override { ResetDialogStack(); }
};

// A screen where every cell differs from its neighbours, so that a cell put
// back in the wrong place shows.
void FillWithPattern() {
  // Characters repeat after 90 cells and attributes after 127, so a pair comes back only after
  // 11,430 cells, far more than the 2000 on the screen.
  for (int i = 0; i < cp::kColumns * cp::kRows; ++i)
    cp::screen.cells[i] = cp::Cell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(i % 127)};
}

// All that a dialog has to give back when it closes: the cells, the window with its cursor
// position and text attribute, and the cursor shape.
struct ConsoleState {
  std::vector<cp::Cell> cells;
  WindowState window;
  uint8_t cursorStart, cursorEnd;
};

ConsoleState Capture() {
  // The cells are copied, so a capture keeps its content while the screen changes.
  ConsoleState s{{cp::screen.cells.begin(), cp::screen.cells.end()}, {}, cp::screen.cursorStart,
                 cp::screen.cursorEnd};
  SaveWindowState(s.window);
  return s;
}

void ExpectSameConsole(const ConsoleState& a, const ConsoleState& b) {
  // A failure here tells only that some cell differs, not which one.
  EXPECT_TRUE(a.cells == b.cells);
  EXPECT_EQ(a.window.left, b.window.left);
  EXPECT_EQ(a.window.top, b.window.top);
  EXPECT_EQ(a.window.right, b.window.right);
  EXPECT_EQ(a.window.bottom, b.window.bottom);
  EXPECT_EQ(a.window.cursorX, b.window.cursorX);
  EXPECT_EQ(a.window.cursorY, b.window.cursorY);
  EXPECT_EQ(a.window.textAttr, b.window.textAttr);
  EXPECT_EQ(a.cursorStart, b.cursorStart);
  EXPECT_EQ(a.cursorEnd, b.cursorEnd);
}

TEST_F(DialogTest, ThreeStackedDialogsRestoreEverythingAndMarkTheTop) {
  FillWithPattern();
  cp::SetWindow(5, 3, 70, 20);
  cp::GotoXY(4, 5);
  cp::SetTextAttr(0x1E);
  const ConsoleState before = Capture();

  OpenDialog(10, 5, 40, 15, "One", 0x1F, 0x1E);
  cp::ClearWindow();
  cp::WriteText("first dialog");
  // Taken while the first dialog is on top, with its double frame. Matching it later proves that
  // the frame was marked again, and that the attribute set inside the second dialog is gone.
  const ConsoleState insideFirst = Capture();
  OpenDialog(20, 8, 60, 18, "Two", 0x2F, 0x2E);
  cp::SetTextAttr(0x20);
  cp::ClearWindow();
  OpenDialog(30, 10, 70, 20, "Three", 0x3F, 0x3E);
  cp::ClearWindow();

  // Below the top: single line, title in the frame attribute.
  EXPECT_EQ(hl::TextAt(10, 10, 5), "\xDA");
  // Titles are centred on the frame: columns 10 to 40 are 31 wide, and (31 - 3) / 2 = 14 puts
  // "One" at column 24.
  EXPECT_EQ(hl::TextAt(24, 26, 5), "One");
  EXPECT_EQ(hl::AttrAt(24, 5), 0x1E);
  EXPECT_EQ(hl::TextAt(20, 20, 8), "\xDA");
  EXPECT_EQ(hl::TextAt(39, 41, 8), "Two");
  EXPECT_EQ(hl::AttrAt(39, 8), 0x2E);
  // The top: double line, title in the title attribute.
  EXPECT_EQ(hl::TextAt(30, 30, 10), "\xC9");
  EXPECT_EQ(hl::TextAt(48, 52, 10), "Three");
  EXPECT_EQ(hl::AttrAt(48, 10), 0x3F);
  EXPECT_EQ(hl::AttrAt(47, 10), 0x3E);

  CloseDialog();
  // With the third dialog closed the second is on top again and gets the double frame and title
  // attribute; the first stays single.
  EXPECT_EQ(hl::TextAt(20, 20, 8), "\xC9");
  EXPECT_EQ(hl::AttrAt(39, 8), 0x2F);
  EXPECT_EQ(hl::TextAt(10, 10, 5), "\xDA");
  CloseDialog();
  ExpectSameConsole(Capture(), insideFirst);  // first dialog's inside, its own text kept
  CloseDialog();
  ExpectSameConsole(Capture(), before);
  EXPECT_EQ(dialogStack.top, nullptr);
}

// With an empty stack these calls have no dialog to work on and must leave even the window and
// cursor alone.
TEST_F(DialogTest, ClosingOrMarkingWithoutADialogChangesNothing) {
  FillWithPattern();
  cp::SetWindow(3, 3, 20, 10);
  cp::GotoXY(2, 2);
  const ConsoleState before = Capture();
  CloseDialog();
  MarkTopDialog(true);
  MarkTopDialog(false);
  ExpectSameConsole(Capture(), before);
}

TEST_F(DialogTest, DialogReachingPastTheScreenStaysOnIt) {
  // A box sized for a long text has its left corner off the screen; the
  // dialog must still cover its own rectangle and give it back.
  FillWithPattern();
  cp::SetWindow(20, 5, 60, 15);
  const ConsoleState before = Capture();
  // 76 characters and 6 columns of margin and frame make 82, more than the screen's 80, so the box
  // can't fit wherever it is centred.
  ShowMessageBox(32, 10, std::string(76, 'M'), 0x4F);
  // The window edges in screen count from 0: the inside starts at column 2, which is stored as 1.
  EXPECT_EQ(cp::screen.left, 1);   // inside of a box from column 1
  EXPECT_EQ(cp::screen.top, 10);
  EXPECT_EQ(hl::TextAt(1, 1, 10), "\xC9");
  CloseDialog();
  ExpectSameConsole(Capture(), before);
}

TEST_F(DialogTest, PanelIsClearedAndFramedOutsideTheStack) {
  FillWithPattern();
  cp::SetTextAttr(0x1F);
  const ConsoleState before = Capture();
  WindowState saved{};
  std::vector<uint8_t> cells;
  OpenPanel(1, 1, 80, 25, " DBMERGE ", SingleLineFrame, saved, cells);
  EXPECT_EQ(dialogStack.top, nullptr);
  // 80 x 25 cells of two bytes each, character and attribute.
  EXPECT_EQ(cells.size(), 4000u);
  EXPECT_EQ(hl::TextAt(1, 1, 1), "\xDA");
  // The title is 9 characters with its blanks: 1 + (80 - 9) / 2 = 36.
  EXPECT_EQ(hl::TextAt(36, 44, 1), " DBMERGE ");
  EXPECT_EQ(hl::AttrAt(36, 1), 0x70);
  EXPECT_EQ(hl::AttrAt(1, 1), 0x1F);
  EXPECT_EQ(hl::TextAt(2, 79, 12), std::string(78, ' '));
  EXPECT_EQ(hl::AttrAt(2, 12), 0x1F);
  EXPECT_EQ(cp::screen.left, 1);
  EXPECT_EQ(cp::screen.bottom, 23);

  // What the caller keeps is enough to give the screen back.
  WidenWindowOverFrame();
  // The saved cells include the frame, so the window had to be widened from the inside to the
  // whole panel first. The window state comes last, because it sets the caller's old window again
  // and the cells would then land there.
  WriteWindowCells(cells);
  RestoreWindowState(saved);
  ExpectSameConsole(Capture(), before);
}

TEST_F(DialogTest, MessageBoxGeometry) {
  cp::SetTextAttr(0x17);
  ShowMessageBox(32, 20, "Thirteen char", 0x4F);
  // 13 characters with two blanks on either side fill 17 columns, and the frame makes it 19:
  // columns 23 to 41, centred on 32. The outer blanks show that nothing is drawn beside the box.
  EXPECT_EQ(hl::TextAt(22, 42, 20), " \xC9" + std::string(17, '\xCD') + "\xBB ");
  EXPECT_EQ(hl::TextAt(23, 41, 21), "\xBA  Thirteen char  \xBA");
  EXPECT_EQ(hl::TextAt(23, 41, 22), "\xC8" + std::string(17, '\xCD') + "\xBC");
  EXPECT_EQ(hl::RowText(23), std::string(80, ' '));
  EXPECT_EQ(hl::AttrAt(26, 21), 0x4F);
  EXPECT_EQ(hl::AttrAt(24, 21), 0x4F);  // cleared in the box's attribute
  EXPECT_EQ(hl::AttrAt(23, 20), 0x4E);
  // The caller's attribute is back while the box is still open.
  EXPECT_EQ(cp::TextAttr(), 0x17);
  CloseDialog();
  EXPECT_EQ(hl::RowText(21), std::string(80, ' '));
}

TEST_F(DialogTest, PromptKeyShowsTheMessageAndReturnsOneKey) {
  // Without keys the wait throws with the prompt still on the screen.
  EXPECT_THROW(PromptKey(0, "Delete? ", "Confirm"), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(25, 39, 21), "\xC9\xCD\xCD Confirm \xCD\xCD\xBB");
  EXPECT_EQ(hl::TextAt(26, 38, 22), "Delete?      ");
  EXPECT_EQ(hl::AttrAt(30, 22), 0x4F);
  EXPECT_EQ(cp::WhereX(), 8);  // offset 0 rests on the message's last character
  // The throw left the prompt on the stack. It is dropped before the screen starts afresh, so no
  // later close can put back cells from the old one.
  ResetDialogStack();

  hl::Start();
  const ConsoleState before = Capture();
  hl::PushKey('y');
  EXPECT_EQ(PromptKey(1, "Sure?", "Quit"), 'y');
  ExpectSameConsole(Capture(), before);

  hl::PushKey(key::F1);
  // An extended key arrives as 0 followed by its scan code. PromptKey reads just the first, so a
  // caller that gets 0 has to read the second.
  EXPECT_EQ(PromptKey(0, "Sure?", "Quit"), 0);
  EXPECT_EQ(cp::ReadKey(), 0x3B);  // the scan code stays waiting
}

TEST_F(DialogTest, ErrorBoxWaitsForEscAndPutsEverythingBack) {
  EXPECT_THROW(ShowErrorBox("Disk full. "), hl::OutOfKeys);
  EXPECT_EQ(hl::TextAt(26, 54, 12), "\xC9" + std::string(11, '\xCD') + "Error" +
                                        std::string(11, '\xCD') + "\xBB");
  EXPECT_EQ(hl::TextAt(29, 50, 13), "Disk full. Press  ESC.");
  EXPECT_EQ(hl::AttrAt(45, 13), 0x4F);
  // The text starts at column 29 and ESC stands 18 characters on, at 47, in its own colour; column
  // 45 is still in the text's.
  EXPECT_EQ(hl::AttrAt(47, 13), 0x4E);
  EXPECT_EQ(cp::screen.cursorStart, 32);  // hidden while it waits
  ResetDialogStack();

  hl::Start();
  cp::SetTextAttr(0x1B);
  const ConsoleState before = Capture();
  // Alt-] has scan code 1Bh, which is no ESC.
  hl::PushKeys({'x', 0x1B00, key::Enter});
  // None of the three keys may close the box, so it goes on reading until the script is empty.
  EXPECT_THROW(ShowErrorBox("Oops"), hl::OutOfKeys);
  ResetDialogStack();
  hl::Start();
  // Start has reset the attribute; setting it again gives the same state that was captured in
  // before.
  cp::SetTextAttr(0x1B);
  hl::PushKeys({'x', key::Esc});
  ShowErrorBox("Oops");
  ExpectSameConsole(Capture(), before);
  EXPECT_EQ(hl::KeysLeft(), 0u);
}

TEST_F(DialogTest, EditLineWithScriptedKeys) {
  struct Case {
    const char* what;
    std::string proposal;
    int max;
    std::vector<uint16_t> keys;
    std::string result;
  };
  // The first key is special: a character replaces the proposal, while Backspace or a control key
  // only accepts it for editing. For "ABCDEFGH" in a field of 5, the cut leaves ABCDE, the first
  // Backspace keeps it, the second gives ABCD, X fills the field and Y is dropped.
  const Case cases[] = {
      {"Enter at once keeps the proposal", "ABCD", 10, {key::Enter}, "ABCD"},
      {"a first character replaces it", "ABCD", 10, {'X', key::Enter}, "X"},
      {"a first Backspace only keeps it", "ABCD", 10, {key::Backspace, key::Enter}, "ABCD"},
      {"the second Backspace deletes", "ABCD", 10, {key::Backspace, key::Backspace, key::Enter}, "ABC"},
      {"a full field takes no more characters", "", 5, {'A', 'B', 'C', 'D', 'E', 'F', 'G', key::Enter}, "ABCDE"},
      {"room made in a full field is typed into", "", 3, {'A', 'B', 'C', 'D', key::Backspace, 'E', 'F', key::Enter},
       "ABE"},
      {"a proposal longer than the field keeps its start", "ABCDEFGH", 5, {key::Enter}, "ABCDE"},
      {"and is edited from there", "ABCDEFGH", 5, {key::Backspace, key::Backspace, 'X', 'Y', key::Enter}, "ABCDX"},
      {"ESC gives an empty text", "ABCD", 10, {'Q', key::Esc}, ""},
      {"ESC first too", "ABCD", 10, {key::Esc}, ""},
      {"control keys in the loop do nothing", "", 10, {'a', key::Tab, 1, 'b', key::Enter}, "ab"},
      {"a first control key keeps the proposal", "ABCD", 10, {key::CtrlEnter, 'E', key::Enter}, "ABCDE"},
      {"Backspace on an empty text", "", 10, {'A', key::Backspace, key::Backspace, key::Enter}, ""},
      {"CP437 characters are appended", "", 10, {0x8E, 0x99, key::Enter}, "\x8E\x99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::Start();
    for (uint16_t k : c.keys) hl::PushKey(k);
    EXPECT_EQ(EditLine(3, 2, c.max, c.proposal), c.result);
    // A key left over would mean that the editor ended too early.
    EXPECT_EQ(hl::KeysLeft(), 0u);
  }
}

TEST_F(DialogTest, EditLineFieldShowsTextThenBlocks) {
  cp::SetWindow(11, 6, 40, 10);
  cp::SetTextAttr(0x1F);
  hl::PushKeys({'A', 'B'});
  EXPECT_THROW(EditLine(2, 2, 5, "XY"), hl::OutOfKeys);
  // The window starts at column 11, row 6, so position 2,2 is column 12, row 7. The underscore
  // marks where the next character goes, and the blocks fill the rest of the field.
  EXPECT_EQ(hl::TextAt(12, 18, 7), "AB_\xDB\xDB\xDB ");  // 6 cells: max + 1
  EXPECT_EQ(hl::AttrAt(13, 7), 0x1F);
  // The window's background 1 becomes the foreground of the blocks: 0x1F gives 0x01.
  EXPECT_EQ(hl::AttrAt(15, 7), 0x01);  // blocks in the window's background

  hl::PushKeys({'A', 'B', key::Enter});
  EXPECT_EQ(EditLine(2, 2, 5, "XY"), "AB");
  // After Enter the underscore has turned into a block as well.
  EXPECT_EQ(hl::TextAt(12, 17, 7), "AB\xDB\xDB\xDB\xDB");

  hl::PushKeys({'A', key::Esc});
  EXPECT_EQ(EditLine(2, 2, 5, "XY"), "");
  // ESC empties the field on the screen too, not just the result.
  EXPECT_EQ(hl::TextAt(12, 17, 7), std::string(6, '\xDB'));
}

TEST_F(DialogTest, EditLineExtendedKeysFlushTypeAhead) {
  // F1, then keys typed ahead: all of them are dropped, so the editor waits
  // for a new key (here: the script has run out).
  hl::PushKeys({key::F1, 'x', key::Enter});
  EXPECT_THROW(EditLine(1, 1, 8, "ABC"), hl::OutOfKeys);
  EXPECT_EQ(hl::KeysLeft(), 0u);

  // Keys typed after the flush count; a first extended key keeps the proposal.
  hl::PushKeys({key::F1, 'y'});
  // The pause marks where typing ahead ends: the flush after F1 takes the y but not the keys
  // behind the pause.
  hl::PushPause();
  hl::PushKeys({'x', key::Enter});
  EXPECT_EQ(EditLine(1, 1, 8, "ABC"), "ABCx");

  hl::PushKeys({'A', key::Right, 'z'});
  hl::PushPause();
  hl::PushKeys({'B', key::Enter});
  // A replaces the proposal, Right drops the z waiting behind it, and B is appended after the
  // pause.
  EXPECT_EQ(EditLine(1, 1, 8, "ABC"), "AB");
}

TEST_F(DialogTest, MenusMoveTheBarAndAnswer) {
  struct Case {
    const char* what;
    bool keep;
    int initial;
    std::vector<uint16_t> keys;
    int result;
  };
  // Rows count from 0. The two kinds of menu differ only on ESC: MenuPick answers 255,
  // MenuPickKeep the row it started on, even when the bar has moved since.
  const Case cases[] = {
      {"hot letter then Enter", false, 0, {'b', key::Enter}, 1},
      {"upper-case hot letter", false, 1, {'A', key::Enter}, 0},
      {"ESC", false, 0, {key::Esc}, 255},
      {"up on the first row stays", false, 0, {key::Up, key::Enter}, 0},
      {"down on the last row stays", false, 0, {key::Down, key::Down, key::Enter}, 1},
      {"other letters and keys change nothing", false, 0, {'c', key::F1, key::Left, key::Enter}, 0},
      {"keep: ESC gives the initial row", true, 1, {key::Up, key::Esc}, 1},
      {"keep: Enter gives the row", true, 1, {key::Up, key::Enter}, 0},
      {"pick: ESC after moving is still 255", false, 1, {key::Up, key::Esc}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::Start();
    cp::SetTextAttr(0x1E);
    // The menu only moves a bar over text that is already there, so the two items are written
    // first, on rows 3 and 4 from column 2.
    cp::WriteText("\r\n\r\n Alpha\r\n Beta");
    const ConsoleState before = Capture();
    for (uint16_t k : c.keys) hl::PushKey(k);
    uint8_t got = c.keep ? MenuPickKeep(2, 3, 12, 4, c.initial, 0x40, "AB")
                         : MenuPick(2, 3, 12, 4, c.initial, 0x40, "AB");
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(cp::screen.cursorStart, 6);  // normal cursor afterwards
    ConsoleState after = Capture();
    EXPECT_TRUE(after.cells == before.cells);  // the bar is gone
  }
}

TEST_F(DialogTest, MenuBarCoversColumnsX1ToX2MinusOne) {
  hl::PushKeys({key::Down});
  EXPECT_THROW(MenuPick(2, 3, 12, 4, 0, 0x40, "AB"), hl::OutOfKeys);
  // The bar toggles the mask in the attribute: 0x07 with 0x40 gives 0x47. A second toggle takes it
  // off, which is why row 3 is back at 0x07 after the move down.
  EXPECT_EQ(hl::AttrAt(2, 4), 0x47);
  EXPECT_EQ(hl::AttrAt(11, 4), 0x47);
  EXPECT_EQ(hl::AttrAt(12, 4), 0x07);
  EXPECT_EQ(hl::AttrAt(2, 3), 0x07);
  EXPECT_EQ(cp::screen.cursorStart, 32);  // hidden while the menu runs
}

TEST_F(DialogTest, ReadKeyCodeFormsExtendedCodes) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {key::Up, 0x4800}, {key::Enter, 13}, {key::F1, 0x3B00}, {'a', 'a'}, {0xE1, 0xE1}, {key::Esc, 27}};
  // All keys are pushed before the first read, so a call that took too few or too many bytes for
  // one key would spoil the next.
  for (auto [pushed, code] : cases) hl::PushKey(pushed);
  for (auto [pushed, code] : cases) EXPECT_EQ(ReadKeyCode(), code) << pushed;
}

TEST_F(DialogTest, FlushKeyboardDropsEverythingWaiting) {
  hl::PushKeys({'a', key::F1, 'b'});
  cp::ReadKey();
  cp::ReadKey();  // the 0 of F1: its scan code is still waiting
  // The scan code of F1 left behind would be read later as a plain ';', which is also 3Bh.
  FlushKeyboard();
  EXPECT_FALSE(cp::KeyPressed());
}

TEST_F(DialogTest, LetterPosition) {
  // Positions count from 1, so 0 is free to mean that the letter is not in the list.
  EXPECT_EQ(LetterPosition("AB", 'b'), 2);
  EXPECT_EQ(LetterPosition("AB", 'A'), 1);
  EXPECT_EQ(LetterPosition("12345678", '8'), 8);
  EXPECT_EQ(LetterPosition("ABA", 'a'), 1);
  EXPECT_EQ(LetterPosition("AB", 'c'), 0);
  EXPECT_EQ(LetterPosition("", 'a'), 0);
  // 84h and 8Eh are the small and the capital a with umlaut in CP437.
  EXPECT_EQ(LetterPosition("\x84", '\x8E'), 0);  // only a-z are upper-cased
}

TEST_F(DialogTest, IsValidBaseName) {
  // A dot as the 12th character is refused, but one as the 13th is accepted.
  const std::pair<const char*, bool> cases[] = {
      {"CONTEST1", true},     {"my_log", true},  {"", false},   {"A.B", false},
      {"A B", false},         {"X*", false},     {"ABCDEFGHIJKL.", true},
      {"ABCDEFGHIJK.", false}, {"a-b", true},    {"\x8E\x99", true},
      {"(", false},           {")", false},      {"+", false},  {",", false},
      {"/", false},           {":", false},      {";", false},  {"<", false},
      {"=", false},           {">", false},      {"?", false},  {"[", false},
      {"\\", false},          {"]", false},      {"!#$%&'@^`{}~", true},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(IsValidBaseName(text), valid) << '"' << text << '"';
}

TEST_F(DialogTest, FormatReal) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  };
  // Halves are rounded away from zero: 2.5 gives 3 and -2.5 gives -3, while -0.4 gives 0 without a
  // sign. A whole number too long for the width is written in full, and 1.5 with 4 decimals in 4
  // columns turns to exponent form.
  const Case cases[] = {
      {1234.4, 8, 0, "    1234"},  {1234.5, 8, 0, "    1235"},    {-2.5, 8, 0, "      -3"},
      {0.4, 8, 0, "       0"},     {-0.4, 8, 0, "       0"},      {2.5, 8, 0, "       3"},
      {123456789.0, 8, 0, "123456789"}, {3.14159, 8, 2, "    3.14"}, {-3.14159, 8, 3, "  -3.142"},
      {1.5, 4, 4, "1.5E+00"},     {42.0, 0, 0, "42"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text) << c.value << ":" << c.width << ":" << c.decimals;
}

TEST_F(DialogTest, DrawDoubleBoxThroughConsoleOutput) {
  cp::SetTextAttr(0x10);
  DrawDoubleBox(2, 2, 7, 5, 14);
  EXPECT_EQ(hl::TextAt(2, 7, 2), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(hl::TextAt(2, 7, 3), "\xBA    \xBA");
  EXPECT_EQ(hl::TextAt(2, 7, 4), "\xBA    \xBA");
  EXPECT_EQ(hl::TextAt(2, 7, 5), "\xC8\xCD\xCD\xCD\xCD\xBC");
  // Only the foreground is passed in: 14 joins the current background 1 to give 0x1E.
  EXPECT_EQ(hl::AttrAt(2, 2), 0x1E);
  EXPECT_EQ(cp::TextAttr(), 0x1E);  // the colour stays for what follows
}

TEST_F(DialogTest, FieldHelpers) {
  cp::SetWindow(11, 11, 40, 15);
  cp::SetTextAttr(0x3A);
  WriteAt(2, 1, "Plain");
  EXPECT_EQ(hl::TextAt(12, 16, 11), "Plain");
  EXPECT_EQ(hl::AttrAt(12, 11), 0x3A);

  WriteHotItem(2, 2, "Print", 0x70, 0x74);
  EXPECT_EQ(hl::TextAt(12, 16, 12), "Print");
  // Just the first character gets the hot attribute; the rest of the item, to its end, has the
  // normal one.
  EXPECT_EQ(hl::AttrAt(12, 12), 0x74);
  EXPECT_EQ(hl::AttrAt(13, 12), 0x70);
  EXPECT_EQ(hl::AttrAt(16, 12), 0x70);

  BlankField(1, 3, 4);
  EXPECT_EQ(hl::TextAt(11, 15, 13), "\xDB\xDB\xDB\xDB ");
  // As in the edit field, the blocks take the background as their colour: 0x3A gives 0x03.
  EXPECT_EQ(hl::AttrAt(11, 13), 0x03);

  ToggleBar(2, 1, 3, 0x20);
  // 0x3A with 0x20 toggled is 0x1A. Three cells from window column 2 are screen columns 12 to 14,
  // so column 15 keeps its attribute.
  EXPECT_EQ(hl::AttrAt(12, 11), 0x1A);
  EXPECT_EQ(hl::AttrAt(14, 11), 0x1A);
  EXPECT_EQ(hl::AttrAt(15, 11), 0x3A);
  EXPECT_EQ(cp::WhereX(), 4);  // on the last toggled cell
}

TEST_F(DialogTest, CursorShapesStayDistinct) {
  struct Case {
    void (*set)();
    uint8_t start, end;
  };
  const Case cases[] = {{SetCursorMiddle, 3, 6}, {SetCursorBottom, 30, 31}, {SetCursorBlock, 0, 31},
                        {HideCursor, 32, 32},    {SetCursorNormal, 6, 7}};
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(cp::screen.cursorStart, c.start);
    EXPECT_EQ(cp::screen.cursorEnd, c.end);
  }
}

}  // namespace
}  // namespace console
