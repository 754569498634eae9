#include "korvant/app/quit.h"

#include "console/dialog.h"
#include "console/platform/fatal.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/entrystate.h"
#include "korvant/app/filefaults.h"
#include "korvant/state/bandlog.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/netlink.h"
#include "korvant/data/parameters.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/state/contest.h"

namespace korvant {

namespace {
namespace cp = console::platform;
}  // namespace

bool QuitDialog() {
  console::OpenDialog(18, 22, 45, 24, " QUIT ", 12, 14);
  cp::ClearWindow();
  console::WriteAt(2, 1, "  Are you sure ?  (Y/N) ");
  cp::GotoXY(21, 1);
  uint16_t code = console::ReadKeyCode();
  console::CloseDialog();
  if (code == 'Y' || code == 'y' || code == cp::key::Enter) return true;
  OpenLogWindow();
  cp::GotoXY(8, logWindow.entryRow);
  cp::WriteText(std::string(14, ' '));
  cp::GotoXY(8, logWindow.entryRow);
  return false;
}

void SaveEverything() {
  RemoveTicks();  // stops sending and releases the key and PTT lines first
  cp::SetTextAttr(0x07);
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::ClearWindow();
  console::SetCursorNormal();
  contest.activityTicks = ActivityTicks();
  // A file that cannot be written is told and may be tried again; given up,
  // the end goes on without it (each QSO is already stored on its own).
  std::string failed[3];
  const bool saved[3] = {
      WriteOrAsk([] { return TryWriteParameters(contest); }, "quit without it", &failed[0]),
      WriteOrAsk(
          [] {
            std::optional<std::string> failure = TrySaveLog();
            if (!failure) PublishSavedLog();
            return failure;
          },
          "quit without it", &failed[1]),
      WriteOrAsk([] { return SaveDatabaseAtQuit(); }, "quit without it", &failed[2]),
  };
  if (!fileFaults.unattended) return;
  std::string told;
  for (int i = 0; i < 3; ++i)
    if (!saved[i]) told += (told.empty() ? "" : "\n") + failed[i];
  if (!told.empty()) cp::Fatal(told);
}

}  // namespace korvant
