/*
 * Drives the header form and its field editor with keys queued beforehand, then checks the texts,
 * the way the call ended and the cells of the headless screen. The keys have to be pushed before
 * HeaderFieldEditor or RunHeaderForm is called, and must include one that ends it. Typed and
 * operator+ build such key lists from plain text and special keys, and Push queues them. Where
 * KeysLeft is 0 afterwards, the form took every key, with none ending it too early.
 */
#include "ediconvert/form.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;
namespace hl = console::platform::headless;
namespace key = console::platform::key;
// F2 follows F1 by one in the high byte of the key code.
constexpr uint16_t kF2 = key::F1 + 0x100;

// The keyboard is emptied after a menu choice and a declined end; the keys
// after a kPause are typed only then.
constexpr uint16_t kPause = 0xFFFF;
// kPause is a marker for this function and does not reach the form as a key code.
void Push(const std::vector<uint16_t>& keys) {
  for (uint16_t k : keys) {
    if (k == kPause)
      hl::PushPause();
    else
      hl::PushKey(k);
  }
}
// Meant for ASCII: where char is signed, a character from 80 up would turn into a code of FF80 or
// more.
std::vector<uint16_t> Typed(std::string_view text) { return {text.begin(), text.end()}; }
// Takes the left list by value, so appending leaves the caller's list as it was.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Holds the starting text, the maximum length and the keys, then the text and exit expected. The
// exit defaults to Enter, so a case names it when another key ends the editor.
struct EditorCase {
  const char* what;
  std::string start;
  int max;
  std::vector<uint16_t> keys;
  std::string text;
  FieldExit exit = FieldExit::Enter;
};

TEST_F(EdiTest, FieldEditorKeys) {
  using K = std::vector<uint16_t>;
  // The editor starts on the first character in overwrite mode. Hence Right and two Deletes in
  // "ABCD" take B and C and leave "AD", and Right, X, Y turn "ABC" into "AXY". Moving past the end
  // leaves no gap: "AB" with C typed further right becomes "ABC".
  const EditorCase cases[] = {
      {"15 characters into a 14 field keep 14", "", 14, Typed("QX1ABCDEFGHIJKL") + K{key::Enter}, "QX1ABCDEFGHIJK"},
      {"! # $ % and { are ignored, & and z taken", "", 10, Typed("A!B#$%{C&z") + K{key::Enter}, "ABC&z"},
      {"Backspace in the middle takes the last character; typing goes on at the end", "ABCD", 10,
       K{key::Right, key::Right, key::Backspace} + Typed("X") + K{key::Enter}, "ABCX"},
      {"cursor right goes past the end up to the maximum; a character there is appended", "AB", 6,
       K{key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Left} + Typed("C") +
           K{key::Enter},
       "ABC"},
      {"overwrite replaces the character at the position", "ABC", 10, K{key::Right} + Typed("XY") + K{key::Enter},
       "AXY"},
      {"insert puts it in front", "ABC", 10, K{key::Ins, key::Right} + Typed("X") + K{key::Enter}, "AXBC"},
      {"a full field takes nothing, not even over a character", "ABC", 3, Typed("X") + K{key::Enter}, "ABC"},
      {"Delete takes the character at the position", "ABCD", 10, K{key::Right, key::Del, key::Del, key::Enter}, "AD"},
      {"cursor left stops at the first character", "ABC", 10, K{key::Left, key::Left} + Typed("X") + K{key::Enter},
       "XBC"},
      {"other extended keys do nothing", "AB", 10, K{key::PgUp, key::Home, key::Tab}, "AB", FieldExit::Tab},
      {"ESC", "AB", 10, K{key::Esc}, "AB", FieldExit::Esc},
      {"cursor up", "", 10, K{key::Up}, "", FieldExit::Up},
      {"cursor down", "", 10, K{key::Down}, "", FieldExit::Down},
      {"F1", "", 10, K{key::F1}, "", FieldExit::F1},
      {"F2", "", 10, K{kF2}, "", FieldExit::F2},
  };
  for (const EditorCase& c : cases) {
    // Insert mode is kept in formState and outlasts the call. Left on by the Ins case, it would
    // turn the "XBC" of a later case into "XABC".
    formState.insert = false;
    Push(c.keys);
    // The editor changes the text in place, so it works on a copy of the case's start.
    std::string text = c.start;
    EXPECT_EQ(HeaderFieldEditor(16, 2, c.max, text), c.exit) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(hl::KeysLeft(), 0u) << c.what;
    hl::Start();
  }
}

TEST_F(EdiTest, FieldEditorScreen) {
  namespace cp = console::platform;
  // Backspace takes the F and puts the cursor behind the E; two steps left reach the D, which
  // Delete removes, leaving "ABCE".
  Push({key::Right, key::Backspace, key::Left, key::Left, key::Del, key::Enter});
  std::string text = "ABCDEF";
  HeaderFieldEditor(16, 2, 10, text);
  EXPECT_EQ(text, "ABCE");
  // Reads 11 columns, so that the cells of the removed characters are seen to be blank.
  EXPECT_EQ(hl::TextAt(16, 26, 2), "ABCE       ");
  // A value is cut at the screen's edge instead of running into the next row.
  std::string wide(65, 'W');
  // From column 55 there is room for 26 characters, so the 64 that remain after Backspace still
  // fill the row. The cursor has to stop at column 80.
  Push({key::Backspace, key::Enter});
  HeaderFieldEditor(55, 8, 65, wide);
  EXPECT_EQ(hl::TextAt(55, 80, 8), std::string(26, 'W'));
  EXPECT_EQ(hl::TextAt(1, 10, 9), std::string(10, ' '));
  EXPECT_EQ(cp::WhereX(), 80);
}

TEST_F(EdiTest, FormShowsLabelsAndHints) {
  DrawHeaderForm(false);
  for (const HeaderField& f : HeaderFields) {
    // A field without a label has no text to look for on the screen.
    if (f.label.empty()) continue;
    EXPECT_EQ(hl::TextAt(f.labelX, f.labelX + static_cast<int>(f.label.size()) - 1, f.labelY), f.label);
    EXPECT_EQ(hl::AttrAt(f.labelX, f.labelY), 0x2F) << f.label;
  }
  EXPECT_EQ(hl::TextAt(1, 1, 1), "\xC9");
  EXPECT_EQ(hl::AttrAt(1, 1), 0x21);
  EXPECT_EQ(hl::TextAt(80, 80, 24), "\xBC");
  EXPECT_EQ(hl::TextAt(47, 76, 24), " ESC INS F1 F2 <ENT> \x1B \x1A  \x19 \x18 ");
  EXPECT_EQ(hl::AttrAt(47, 24), 0x2B);
  // The F1 hint depends on the argument: with false its place stays blank, with true its 26
  // characters fill columns 30 to 55.
  EXPECT_EQ(hl::TextAt(30, 56, 25), std::string(27, ' '));
  DrawHeaderForm(true);
  EXPECT_EQ(hl::TextAt(30, 55, 25), "F1 to load saved header...");
  EXPECT_EQ(console::platform::TextAttr(), 0x21);
}

TEST_F(EdiTest, CursorUpOnTheFirstFieldWrapsToTheLastAndDownComesBack) {
  Push({key::Up});
  Push(Typed("R3") + std::vector<uint16_t>{key::Down} + Typed("N") + std::vector<uint16_t>{key::Esc});
  EdiHeader h;
  // ESC aborts the form but keeps what was typed, even in the field being edited, so the header
  // can be checked afterwards.
  EXPECT_EQ(RunHeaderForm(h), FormEnd::Aborted);
  EXPECT_EQ(h[31], "R3");
  EXPECT_EQ(h[1], "N");
}

TEST_F(EdiTest, F1WithoutHeaderFileMovesOn) {
  // With nothing to load, F1 acts like Enter here: field 1 stays empty and the D lands in field 2.
  Push(std::vector<uint16_t>{key::F1} + Typed("D") + std::vector<uint16_t>{key::Esc});
  EdiHeader h;
  EXPECT_EQ(RunHeaderForm(h), FormEnd::Aborted);
  EXPECT_EQ(h[1], "");
  EXPECT_EQ(h[2], "D");
}

TEST_F(EdiTest, SecondDateStartsAsTheFirstEvenAfterLoading) {
  // The two dates differ, so that the replacing of the third line's value can be seen.
  WriteFile("HEADER.DAT", "name\r\n20230617\r\n20230620\r\n");
  using K = std::vector<uint16_t>;
  // Loaded; field 3 replaced on entry; field 2 changed; field 3 again from
  // field 2, then changed and left forwards; back from field 4.
  Push(K{key::F1, key::Enter, key::Enter, key::Up, key::Backspace} + Typed("9") +
       K{key::Enter, key::Backspace} + Typed("5") + K{key::Enter, key::Up, key::Esc});
  EdiHeader h;
  EXPECT_EQ(RunHeaderForm(h), FormEnd::Aborted);
  EXPECT_EQ(h[1], "name");
  EXPECT_EQ(h[2], "20230619");
  // Field 3 had been changed to 20230615; coming back up from field 4 copies field 2 into it once
  // more.
  EXPECT_EQ(h[3], "20230619");
  EXPECT_EQ(hl::TextAt(31, 38, 3), "20230619");
  EXPECT_EQ(hl::TextAt(30, 56, 25), std::string(27, ' '));  // the F1 hint is gone
}

TEST_F(EdiTest, EscInTheMenusShowsThemAgain) {
  using K = std::vector<uint16_t>;
  Push(K{key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});  // to field 7 and on
  Push(K{key::Esc, '2', key::Enter, kPause});            // section
  Push(K{key::Esc, key::Esc, '8', key::Enter, kPause});  // band
  // Going up from field 10 passes over the two menu fields, so the x reaches the second address
  // and not a menu.
  Push(Typed("CLUB") + K{key::Up} + Typed("x") + K{key::Up, key::Esc});  // field 10, up to 7, up to 6
  EdiHeader h;
  EXPECT_EQ(RunHeaderForm(h), FormEnd::Aborted);
  EXPECT_EQ(h[field::Section], "Multi operator");
  EXPECT_EQ(h[field::Band], "10 GHz");
  EXPECT_EQ(h[field::Club], "CLUB");
  EXPECT_EQ(h[field::SecondAddress], "x");
  EXPECT_EQ(hl::TextAt(13, 27, 7), "Multi operator ");
  EXPECT_EQ(hl::TextAt(45, 51, 7), "10 GHz ");
  EXPECT_EQ(hl::TextAt(52, 52, 3), " ");  // the menus closed and gave the form back
}

TEST_F(EdiTest, LastFieldEndsTheFormOnConfirmationTabOrF1) {
  using K = std::vector<uint16_t>;
  // The answer n leads back to field 1, where Z is typed; Up then wraps to the last field for a
  // second try, confirmed with y.
  Push(K{key::Up} + Typed("R") + K{key::Enter, 'n', kPause} + Typed("Z") + K{key::Up, key::Enter, 'y'});
  EdiHeader h;
  EXPECT_EQ(RunHeaderForm(h), FormEnd::Finished);
  EXPECT_EQ(h[1], "Z");
  EXPECT_EQ(h[31], "R");
  EXPECT_EQ(hl::TextAt(3, 24, 25), "Enter to continue  Y/N");
  // Tab and F1 on the last field finish without the question, so no answer is queued for them.
  for (uint16_t end : {uint16_t{key::Tab}, uint16_t{key::F1}}) {
    Push({key::Up, end});
    EdiHeader other;
    EXPECT_EQ(RunHeaderForm(other), FormEnd::Finished);
    EXPECT_EQ(hl::KeysLeft(), 0u);
  }
  // The first ESC answers the question and the second aborts the form, after which the question
  // must be gone from row 25.
  Push({key::Up, key::Enter, key::Esc, kPause, key::Esc});  // ESC at the question goes back to field 1
  EdiHeader again;
  EXPECT_EQ(RunHeaderForm(again), FormEnd::Aborted);
  EXPECT_EQ(hl::TextAt(3, 27, 25), std::string(25, ' '));
}

// Fields filled to their editors' maximum, saved by F2 on the last field and
// loaded by F1 on the first in a new form: fields 1-28 come back, the
// remarks do not.
TEST_F(EdiTest, HeaderFileRoundTripThroughTheForm) {
  using K = std::vector<uint16_t>;
  // Fills a field to its maximum with letters that start at a place set by its number, B for field
  // 1 and Q for field 16, so that neighbouring fields differ.
  auto value = [](int n) {
    std::string v;
    for (int i = 0; i < FieldAt(n).editorMax; ++i) v.push_back(static_cast<char>('A' + (n + i) % 26));
    return v;
  };
  K keys;
  for (int n = 1; n <= kHeaderFields; ++n) {
    if (n == field::Section || n == field::Band) continue;
    // The second date comes up as a copy of the first, and a full field takes no characters, so it
    // is emptied before its own value is typed.
    if (n == field::SecondDate) keys = keys + K(9, key::Backspace);
    keys = keys + Typed(value(n)) + K{n == kHeaderFields ? kF2 : key::Enter};
    // Leaving field 7 opens the section and band menus in turn, so their keys go here, with a
    // pause after each choice.
    if (n == field::SecondAddress) keys = keys + K{'2', key::Enter, kPause, '5', key::Enter, kPause};
  }
  // The x answers the wait for a key after the message that the header was saved.
  Push(keys + K{'x'});
  EdiHeader first;
  EXPECT_EQ(RunHeaderForm(first), FormEnd::Finished);
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(hl::TextAt(30, 60, 25), "Header saved in HEADER.DAT file");
  EXPECT_EQ(first[field::Band], "2,3 GHz");
  // The remark is still in the header in memory, although the file does not keep it.
  EXPECT_EQ(first[31], value(31));

  hl::Start();
  // ESC comes while field 1 is active: entering field 3 would replace the loaded second date with
  // the first.
  Push({key::F1, key::Esc});
  EdiHeader second;
  EXPECT_EQ(RunHeaderForm(second), FormEnd::Aborted);
  for (int n = 1; n <= kKeptFields; ++n) EXPECT_EQ(second[n], first[n]) << "field " << n;
  for (int n = field::FirstRemark; n <= field::LastRemark; ++n) EXPECT_EQ(second[n], "") << "field " << n;
  EXPECT_EQ(hl::TextAt(25, 35, 13), value(16));  // shown where it is edited
}

}  // namespace
}  // namespace ediconvert_test
