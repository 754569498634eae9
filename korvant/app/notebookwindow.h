// Alt-N: the notebook of stations heard or to be worked, edited in a window
// of six lines over the log; Ctrl-Enter (or Ctrl-J, the same key code)
// copies the call and locator of the current line into the QSO being
// entered.
#pragma once
#include <string_view>

namespace korvant {

// Runs the window until Esc or a copy; the notebook file is written when it
// closes.
void NotebookWindow();
// Ctrl-N and the close: writes the notebook file; a failure is told in a
// box and may be tried again, and the contest goes on either way.
bool SaveNotebook();

// The last entry the window offers: the file holds one fewer, so this line
// is never saved and the window says so.
inline constexpr std::string_view kNotebookFullNotice = " NOTEBOOK FULL: THIS LAST LINE IS NOT SAVED ";

}  // namespace korvant
