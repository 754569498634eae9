// Alt-N: the notebook of stations heard or to be worked, edited in a window
// of six lines over the log; Ctrl-Enter (or Ctrl-J, the same key code)
// copies the call and locator of the current line into the QSO being
// entered.
#pragma once

namespace korvant {

// Runs the window until Esc or a copy; the notebook file is written when it
// closes.
void NotebookWindow();

}  // namespace korvant
