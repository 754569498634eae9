/*
 * Runs EditField against the headless console: the keys are queued first, the editor reads them
 * until one ends the field, and the test then compares what is left. Results come back through the
 * text and exit code passed by reference and through the changed flag in the shared
 * editFieldState. The second test looks at the screen instead, at the cells drawn and the place of
 * the cursor.
 */
#include "korvant/app/editfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace korvant {
namespace {

namespace cp = console::platform;
namespace key = cp::key;
namespace hl = cp::headless;

struct EditCase {
  const char* name;
  std::string start;
  // Once the text has this many characters no further one is taken, not even to overwrite: 9 turns
  // 1234 into 9234 with a maximum of 5 but is refused with 4.
  int maximum;
  std::vector<uint16_t> keys;
  std::string result;
  ExitCode code;
  // Taking a character counts as a change; the row that only deletes expects false although its
  // text gets shorter.
  bool changed;
};

TEST(EditField, KeysAndResults) {
  const EditCase cases[] = {
      {"typed letters are upper-cased", "", 7, {'j', 'o', '5', '9', 'j', 'x', key::Enter}, "JO59JX", 0, true},
      {"a character overwrites the one under the cursor", "1234", 5, {'9', key::Enter}, "9234", 0, true},
      {"a full field takes no character", "1234", 4, {'9', key::Enter}, "1234", 0, false},
      {"right then overwrite", "1234", 5, {key::Right, key::Right, '0', '0', key::Enter}, "1200", 0, true},
      {"typing behind the text appends", "AB", 5, {key::Right, key::Right, 'C', key::Enter}, "ABC", 0, true},
      {"del removes the character under the cursor", "ABC", 5, {key::Right, key::Del, key::Enter}, "AC", 0, false},
      {"backspace removes the last character wherever the cursor is",
       "ABC", 5, {key::Backspace, 'X', key::Enter}, "ABX", 0, true},
      {"left stops at the start", "AB", 5, {key::Left, key::Left, 'Z', key::Enter}, "ZB", 0, true},
      {"characters outside & .. z and space are ignored",
       "", 9, {'!', '#', '%', '{', '~', 200, '&', ' ', 'z', key::Enter}, "& Z", 0, true},
      {"tab", "X", 3, {key::Tab}, "X", 1, false},
      {"up", "X", 3, {key::Up}, "X", 3, false},
      {"down", "X", 3, {key::Down}, "X", 4, false},
      {"esc leaves the text as edited so far", "X", 3, {'Y', key::Esc}, "Y", 5, true},
      {"the extended code 10 is esc", "X", 3, {10 * 256}, "X", 5, false},
      {"unlisted keys are ignored", "X", 3, {key::F1, key::PgUp, key::Home, key::Enter}, "X", 0, false},
  };
  for (const EditCase& c : cases) {
    hl::Start();
    for (uint16_t k : c.keys) hl::PushKey(k);
    // The flag is global and would otherwise carry over from the row before.
    editFieldState.fieldChanged = false;
    std::string text = c.start;
    // No row expects 99, so an exit code that was never set fails the comparison.
    ExitCode code = 99;
    EditField(3, 2, c.maximum, text, code);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(editFieldState.fieldChanged, c.changed) << c.name;
    EXPECT_EQ(hl::KeysLeft(), 0u) << c.name;
  }
}

TEST(EditField, ShowsTheFieldAndKeepsTheCursorOnIt) {
  hl::Start();
  cp::SetWindow(11, 6, 40, 9);
  cp::SetTextAttr(0x1E);
  cp::WriteText("################");
  hl::PushKeys({'a', 'b', key::Enter});
  std::string text = "Q";
  ExitCode code = 0;
  EditField(3, 1, 6, text, code);
  EXPECT_EQ(text, "AB");
  // Window column 3 is screen column 13: the text, then blanks to the width.
  EXPECT_EQ(hl::TextAt(11, 20, 6), "##AB    ##");
  EXPECT_EQ(hl::AttrAt(14, 6), 0x1E);
  // The a replaced the Q and the b was appended, so the cursor stands behind two characters: 3 + 2
  // = 5.
  EXPECT_EQ(cp::WhereX(), 5);
  EXPECT_EQ(cp::WhereY(), 1);
}

}  // namespace
}  // namespace korvant
