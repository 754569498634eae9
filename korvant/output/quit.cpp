#include "korvant/output/quit.h"

#include <cstdlib>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/calldb/calldb.h"
#include "korvant/core/entrystate.h"
#include "korvant/core/logfile.h"
#include "korvant/core/logwindow.h"
#include "korvant/core/parameters.h"
#include "korvant/keyer/ticks.h"

namespace korvant {

namespace {
namespace cp = console::platform;
}  // namespace

void QuitDialog() {
  console::OpenDialog(18, 22, 45, 24, " QUIT ", 12, 14);
  cp::ClearWindow();
  console::WriteAt(2, 1, "  Are you sure ?  (Y/N) ");
  cp::GotoXY(21, 1);
  uint16_t code = console::ReadKeyCode();
  console::CloseDialog();
  if (code == 'Y' || code == 'y' || code == cp::key::Enter) OrderlyEnd();
  OpenLogWindow();
  cp::GotoXY(8, LogWindow.entryRow);
  cp::WriteText(std::string(14, ' '));
  cp::GotoXY(8, LogWindow.entryRow);
}

void SaveEverything() {
  // TODO: StopSending and the release of the key and PTT lines come with the keyer.
  RemoveTicks();
  cp::SetTextAttr(0x07);
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::ClearWindow();
  console::SetCursorNormal();
  contest.activityTicks = ticks.activityTicks;
  WriteParameters(contest);
  SaveLog();
  SaveDatabaseAtQuit();  // last: a failed save ends the program with the rest on disk
}

void OrderlyEnd() {
  SaveEverything();
  cp::Present();
  std::exit(0);
}

}  // namespace korvant
