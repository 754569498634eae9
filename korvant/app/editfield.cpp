#include "korvant/app/editfield.h"

#include <algorithm>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"

namespace korvant {

EditFieldState editFieldState;
void ResetEditFieldState() { editFieldState = EditFieldState{}; }

namespace {

namespace key = console::platform::key;
namespace cp = console::platform;

// Esc's twin: the extended code 10 also leaves the field.
constexpr uint16_t kAltEscape = 10 * 256;

bool Accepted(uint16_t code) { return code == ' ' || (code >= 38 && code <= 122); }

char UpCase(uint16_t code) {
  char c = static_cast<char>(code);
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text and blanks to the field's end, cursor on index (1-based).
void Show(int column, int row, int maximum, const std::string& text, int index) {
  cp::GotoXY(column, row);
  // A longer text (read from a file) is kept whole but shown only as far
  // as the field goes.
  std::string shown = text.substr(0, static_cast<std::size_t>(std::max(maximum, 0)));
  if (static_cast<int>(shown.size()) < maximum) shown.append(static_cast<std::size_t>(maximum) - shown.size(), ' ');
  cp::WriteText(shown);
  cp::GotoXY(column + index - 1, row);
}

}  // namespace

void EditField(int column, int row, int maximum, std::string& text, ExitCode& code) {
  code = exitcode::None;
  int index = 1;
  Show(column, row, maximum, text, index);
  while (code > exitcode::FieldEsc) {
    uint16_t k = console::ReadKeyCode();
    int length = static_cast<int>(text.size());
    switch (k) {
      case key::Enter: code = exitcode::FieldEnter; break;
      case key::Tab: code = exitcode::FieldTab; break;
      case key::Up: code = exitcode::FieldUp; break;
      case key::Down: code = exitcode::FieldDown; break;
      case key::Esc:
      case kAltEscape: code = exitcode::FieldEsc; break;
      case key::Left:
        if (index > 1) --index;
        break;
      case key::Right:
        if (index < maximum) ++index;
        break;
      case key::Del:
        if (index <= length) text.erase(static_cast<std::size_t>(index - 1), 1);
        break;
      case key::Backspace:
        if (length > 0) text.pop_back();
        index = static_cast<int>(text.size()) + 1;
        break;
      default:
        // Overwrite: the character under the cursor goes, the new one takes
        // its place (behind the text it is added at the end).
        if (k < 256 && Accepted(k) && length < maximum) {
          std::size_t at = static_cast<std::size_t>(std::min(index, length + 1) - 1);
          if (static_cast<int>(at) < length) text.erase(at, 1);
          text.insert(at, 1, UpCase(k));
          ++index;
          editFieldState.fieldChanged = true;
        }
        break;
    }
    Show(column, row, maximum, text, std::min(index, std::max(maximum, 1)));
  }
}

}  // namespace korvant
