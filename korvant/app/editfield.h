// The code every field editor returns with, and the plain one-line editor
// of the dialogs.
#pragma once
#include <cstdint>
#include <string>

namespace korvant {

using ExitCode = uint8_t;

// What the entry editors return to the entry loop.
namespace exitcode {
inline constexpr ExitCode Enter = 0;        // go on / log
inline constexpr ExitCode Tab = 1;          // previous field
inline constexpr ExitCode Space = 2;        // jump: call -> serial -> locator -> call
inline constexpr ExitCode Redraw = 3;       // screen or CurrentNumber changed
inline constexpr ExitCode FunctionKey = 4;  // a function key was sent
inline constexpr ExitCode CwKeys = 5;       // CW keyboard or speed keys used
inline constexpr ExitCode CheckCall = 6;    // band change or Alt-P
inline constexpr ExitCode Paged = 8;        // log paged with PgUp/PgDn
inline constexpr ExitCode Wiped = 9;        // the line was wiped
inline constexpr ExitCode NextLocator = 10; // cursor down on the new QSO's locator
inline constexpr ExitCode Quit = 254;       // Alt-X
inline constexpr ExitCode None = 255;       // no result yet: keep editing

// What EditField returns.
inline constexpr ExitCode FieldEnter = 0;
inline constexpr ExitCode FieldTab = 1;
inline constexpr ExitCode FieldUp = 3;
inline constexpr ExitCode FieldDown = 4;
inline constexpr ExitCode FieldEsc = 5;
}  // namespace exitcode

struct EditFieldState {
  // Set by every character EditField accepts; only the clock dialog clears
  // and reads it.
  bool fieldChanged = false;
};
extern EditFieldState editFieldState;
void ResetEditFieldState();

// Edits text at (column, row) of the current window, at most maximum
// characters: overwrite mode, letters upper-cased, the space and codes
// 38..122 accepted. Returns on Enter, Tab, Up, Down or Esc with the code.
void EditField(int column, int row, int maximum, std::string& text, ExitCode& code);

}  // namespace korvant
