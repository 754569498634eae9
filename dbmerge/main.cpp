// dbmerge file1 file2 file3: folds the duplicate lines of two call/locator
// database files, merges them into file3 and keeps each input as .OLD.
#include <cstdio>
#include <string>
#include <vector>

#include "console/dialog.h"
#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/terminal.h"
#include "dbmerge/run.h"

int main(int argc, char** argv) {
  namespace pf = console::platform;
  pf::StartTerminal();
  pf::InstallExitGuards();
  console::ResetDialogStack();
  dbmerge::RunDbMerge(std::vector<std::string>(argv + 1, argv + argc));
  pf::StopTerminal();
  std::string panel = dbmerge::PanelAsText(pf::terminal::Found().utf8);
  std::fwrite(panel.data(), 1, panel.size(), stdout);
  std::fflush(stdout);
  return 0;
}
