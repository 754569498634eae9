/*
 * Draws the header form and lets the operator fill it in one field at a time. RunHeaderForm hands
 * the current field's string to HeaderFieldEditor, which changes it in place and returns the key
 * that ended the editing; that key and the field number decide the next field. Section and band
 * come from menus instead of the editor. Texts are drawn in the current screen attribute, so the
 * one DrawHeaderForm sets last colours the values. The insert flag in formState outlives each
 * editor call.
 */
#include "ediconvert/form.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/window.h"

namespace ediconvert {

FormState formState;

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;
namespace files = console::platform::files;

constexpr uint16_t kF2 = key::F1 + 0x100;  // F1..F10 have consecutive scan codes
constexpr uint8_t kGreen = 0x20;
constexpr uint8_t kFrameColour = 1, kHintAttr = kGreen | 11, kLabelAttr = kGreen | 15, kValueAttr = kGreen | 1;
constexpr uint8_t kMenuAttr = 14, kMenuMask = 64;
constexpr int kHintColumn = 30, kBottomRow = 25;
constexpr std::string_view kLoadHint = "F1 to load saved header...";
constexpr std::string_view kKeyHints = " ESC INS F1 F2 <ENT> \x1B \x1A  \x19 \x18 ";
constexpr std::string_view kContinueQuestion = "Enter to continue  Y/N";

bool Accepted(uint16_t code) { return code == ' ' || (code >= '&' && code <= 'z'); }

// Values are cut at the screen's edge: a long value must not run on into
// the labels of the row below.
void Show(int x, int y, std::string_view text) { console::PutText(x, y, text, cp::TextAttr()); }
// The wanted column can reach 120: field 11 starts at column 55 and takes 65 characters.
void PlaceCursor(int x, int y) { cp::GotoXY(std::min(x, cp::kColumns), y); }
// A value written over whatever the field showed before.
void ShowValue(int n, std::string_view old, std::string_view now) {
  const HeaderField& f = FieldAt(n);
  // Blanks first, or the tail of a longer old value would stay behind a shorter new one.
  Show(f.valueX, f.valueY, std::string(old.size(), ' '));
  Show(f.valueX, f.valueY, now);
}

void SetCursorForInsertFlag() {
  if (formState.insert)
    console::SetCursorBlock();
  else
    console::SetCursorMiddle();
}

// One of the items, chosen in a framed menu at the corners; ESC shows the
// menu again, as the field must have a value.
std::string_view PickFromMenu(int x1, int y1, int x2, int y2, std::string_view title,
                              std::span<const std::string_view> items, int barEnd, int initialRow,
                              std::string_view hotLetters) {
  console::OpenDialog(x1, y1, x2, y2, title, kMenuAttr, kMenuAttr);
  cp::ClearWindow();
  for (size_t i = 0; i < items.size(); ++i)
    console::WriteAt(3, static_cast<int>(i) + 1, std::to_string(i + 1) + ". " + std::string(items[i]));
  // Starting with the escape value makes the loop run at least once; the row it ends with is a
  // zero-based index into items.
  uint8_t row = console::kMenuEscape;
  while (row == console::kMenuEscape)
    row = console::MenuPick(2, 1, barEnd, static_cast<int>(items.size()), initialRow, kMenuMask, hotLetters);
  console::CloseDialog();
  return items[row];
}

void ChooseFromMenu(EdiHeader& h, int n, std::string_view chosen) {
  const HeaderField& f = FieldAt(n);
  h[n] = chosen;
  // The blank wipes the last cell when "Multi operator" (14 characters) replaces "Single operator"
  // (15).
  Show(f.valueX, f.valueY, h[n] + " ");
  SetCursorForInsertFlag();
  console::FlushKeyboard();
}

void ChooseSectionAndBand(EdiHeader& h) {
  ChooseFromMenu(h, field::Section, PickFromMenu(52, 3, 76, 6, " SECTION ", SectionTexts, 22, 0, "12"));
  ChooseFromMenu(h, field::Band, PickFromMenu(62, 3, 77, 12, " BAND ", BandTexts, 14, 1, "12345678"));
}

void LoadIntoForm(EdiHeader& h) {
  // Loading overwrites h, and ShowValue needs the old lengths to blank the fields.
  EdiHeader before = h;
  if (!LoadHeaderFile(h)) return;
  for (int n = field::FirstDate; n <= kKeptFields; ++n) ShowValue(n, before[n], h[n]);
  Show(kHintColumn, kBottomRow, std::string(27, ' '));
}

void SaveFromForm(const EdiHeader& h) {
  SaveHeaderFile(h);
  Show(kHintColumn, kBottomRow, "Header saved in " + std::string(kHeaderFileName) + " file");
  console::ReadKeyCode();
}

// Enter on the last field: true when the operator confirms the end.
bool ConfirmEnd() {
  Show(3, kBottomRow, kContinueQuestion);
  // Column 22 is the Y: the question starts at column 3 with 19 characters before it.
  PlaceCursor(22, kBottomRow);
  uint16_t answer = console::ReadKeyCode();
  if (answer == key::Enter || answer == 'Y' || answer == 'y') return true;
  console::FlushKeyboard();
  Show(3, kBottomRow, std::string(25, ' '));
  return false;
}

}  // namespace

// p is the 1-based insert position. The text changes with each key, so leaving by Esc keeps the
// edits too.
FieldExit HeaderFieldEditor(int x, int y, int maxLength, std::string& t) {
  const size_t m = static_cast<size_t>(std::max(maxLength, 0));
  size_t p = 1;
  PlaceCursor(x, y);
  if (!t.empty()) Show(x, y, t);
  PlaceCursor(x, y);
  for (;;) {
    const uint16_t code = console::ReadKeyCode();
    switch (code) {
      case key::Enter: return FieldExit::Enter;
      case key::Esc: return FieldExit::Esc;
      case key::Tab: return FieldExit::Tab;
      case key::F1: return FieldExit::F1;
      case kF2: return FieldExit::F2;
      case key::Up: return FieldExit::Up;
      case key::Down: return FieldExit::Down;
      default: break;
    }
    if (code == key::Backspace) {
      // The last character goes, wherever the insert position is.
      if (!t.empty()) t.pop_back();
      Show(x, y, std::string(m, ' '));
      Show(x, y, t);
      p = t.size() + 1;
      PlaceCursor(x + static_cast<int>(t.size()), y);
    } else if (code < 256) {
      // The length is tested before overwriting, so a full field refuses typing in either mode
      // until a character is deleted. A date's limit of 9 leaves its eight digits open to
      // overwriting.
      if (!Accepted(code) || t.size() >= m) continue;
      if (!formState.insert && p <= t.size()) t.erase(p - 1, 1);
      // Right can move p past the end of the text, where insert would throw, so the character is
      // appended then. With "ABC" and p = 2, typing X gives "AXC" in overwrite mode and "AXBC" in
      // insert mode.
      t.insert(std::min(p - 1, t.size()), 1, static_cast<char>(code));
      Show(x, y, t);
      PlaceCursor(x + static_cast<int>(p), y);
      ++p;
    } else {
      if (code == key::Ins) {
        formState.insert = !formState.insert;
        SetCursorForInsertFlag();
      } else if (code == key::Del) {
        if (p <= t.size()) t.erase(p - 1, 1);
        Show(x, y, t + " ");
      } else if (code == key::Left) {
        if (p > 1) --p;
      } else if (code == key::Right) {
        if (p < m) ++p;
      } else {
        continue;
      }
      PlaceCursor(x + static_cast<int>(p) - 1, y);
    }
  }
}

void DrawHeaderForm(bool headerFileExists) {
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(kGreen | (cp::TextAttr() & 0x0F));
  cp::ClearWindow();
  console::DrawDoubleBox(1, 1, cp::kColumns, 24, kFrameColour);
  cp::SetTextAttr(kHintAttr);
  if (headerFileExists) Show(kHintColumn, kBottomRow, kLoadHint);
  Show(47, 24, kKeyHints);
  cp::SetTextAttr(kLabelAttr);
  for (const HeaderField& f : HeaderFields)
    if (!f.label.empty()) Show(f.labelX, f.labelY, f.label);
  cp::SetTextAttr(kValueAttr);
  formState.insert = false;
  console::SetCursorMiddle();
}

FormEnd RunHeaderForm(EdiHeader& h) {
  DrawHeaderForm(files::Exists(kHeaderFileName));
  int n = field::Name;
  for (;;) {
    if (n == field::SecondDate) {
      // Each arrival, by Up as well, replaces the second date with the first. The old text is
      // blanked here because the editor draws the new one without clearing.
      ShowValue(n, h[n], "");
      h[n] = h[field::FirstDate];
    }
    const HeaderField& f = FieldAt(n);
    const FieldExit e = HeaderFieldEditor(f.valueX, f.valueY, f.editorMax, h[n]);
    if (e == FieldExit::Esc) return FormEnd::Aborted;
    if (n == field::Name) {
      if (e == FieldExit::Up) {
        n = field::LastRemark;
      } else if (e == FieldExit::F1 && files::Exists(kHeaderFileName)) {
        LoadIntoForm(h);
      } else {
        n = field::FirstDate;
      }
    } else if (n == field::LastRemark) {
      switch (e) {
        case FieldExit::Up: n = field::LastRemark - 1; break;
        case FieldExit::Down: n = field::Name; break;
        case FieldExit::F2: SaveFromForm(h); return FormEnd::Finished;
        case FieldExit::Enter:
          if (ConfirmEnd()) return FormEnd::Finished;
          n = field::Name;
          break;
        default: return FormEnd::Finished;  // Tab and F1 end it at once
      }
    } else if (n == field::SecondAddress && e != FieldExit::Up) {
      // Both menus come up again each time the second address is left by a key other than Up or
      // Esc.
      ChooseSectionAndBand(h);
      n = field::Club;
    } else if (n == field::Club && e == FieldExit::Up) {
      // Steps back over section and band, whose editor limit of 0 would refuse all typing.
      n = field::SecondAddress;
    } else {
      // Cannot leave 1..31, as both end fields are handled above; Tab, F1 and F2 move on like
      // Enter.
      n += e == FieldExit::Up ? -1 : 1;
    }
  }
}

}  // namespace ediconvert
