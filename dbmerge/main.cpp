// dbmerge file1 file2 file3: folds the duplicate lines of two call/locator
// database files, merges them into file3 and keeps each input as .OLD.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/dialog.h"
#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/terminal.h"
#include "dbmerge/run.h"
#include "korvant/data/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: dbmerge FILE1 FILE2 RESULT\n"
    "Folds the duplicate lines of two call/locator database files (the format of\n"
    "CALL_LOC.DAT) and merges them into RESULT. Each input is then kept as it was\n"
    "under its .OLD name and replaced by its compressed version. It runs in a\n"
    "terminal; ESC stops the merge and leaves the inputs untouched.\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n";
constexpr const char* kUsageLine = "usage: dbmerge [--help | --version] FILE1 FILE2 RESULT";

// The answers that need no screen: what a script or a mistyped command gets.
// Returns the exit status, or -1 to go on to the merge.
int AnswerWithoutScreen(const std::vector<std::string>& params) {
  if (!params.empty() && params[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!params.empty() && params[0] == "--version") {
    std::printf("dbmerge %s (DBase compressor ver 1.2)\n", korvant::kVersion);
    return 0;
  }
  for (const std::string& p : params)
    if (p.size() > 1 && p[0] == '-') {
      std::fprintf(stderr, "dbmerge: unknown option %s (%s)\n", p.c_str(), kUsageLine);
      return 2;
    }
  if (console::platform::terminal::StandardStreamsAreTerminal()) return -1;
  if (params.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::fputs("dbmerge: the merge runs in a terminal (ESC stops it there): standard input and output must be one.\n",
             stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace cp = console::platform;
  std::vector<std::string> params(argv + 1, argv + argc);
  if (int status = AnswerWithoutScreen(params); status >= 0) return status;
  cp::StartTerminal();
  cp::InstallExitGuards();
  console::ResetDialogStack();
  dbmerge::RunDbMerge(params);
  cp::StopTerminal();
  std::string panel = dbmerge::PanelAsText(cp::terminal::Found().utf8);
  std::fwrite(panel.data(), 1, panel.size(), stdout);
  std::fflush(stdout);
  return 0;
}
