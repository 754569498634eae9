// A small program for the end-to-end test of the console library in a real
// terminal: a dialog with a line editor and a menu over what was on the
// screen, then the answers written to RESULT.TXT. Every step shows a word
// that the test waits for.
#include <string>

#include "console/dialog.h"
#include "console/platform/backend.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"

namespace cp = console::platform;

int main() {
  cp::StartTerminal();
  console::ResetDialogStack();
  cp::SetTextAttr(0x17);
  cp::ClearWindow();
  cp::WriteText("BACKGROUND under the dialog");
  cp::GotoXY(1, 24);
  cp::WriteText("READY");

  console::OpenDialog(20, 5, 60, 12, "Probe", 0x1E, 0x1B);
  cp::SetTextAttr(0x1F);
  cp::ClearWindow();
  console::WriteAt(2, 1, "Name:");
  std::string name = console::EditLine(8, 1, 8, "OLD");

  console::WriteAt(2, 3, "Alpha");
  console::WriteAt(2, 4, "Bravo");
  console::WriteAt(2, 5, "Charlie");
  console::WriteAt(12, 6, "MENU");
  uint8_t row = console::MenuPick(2, 3, 20, 5, 0, 0x40, "ABC");
  console::CloseDialog();

  cp::GotoXY(1, 23);
  cp::WriteText("CLOSED");
  cp::Present();
  cp::files::Replace("RESULT.TXT", cp::files::JoinLines({"name=" + name, "row=" + std::to_string(row)}));
  // Waits for one more key so that the test can look at the restored screen.
  console::ReadKeyCode();
  cp::StopTerminal();
  return 0;
}
