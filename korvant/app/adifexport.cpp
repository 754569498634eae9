#include "korvant/app/adifexport.h"

#include <string>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/utility.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/statuspanel.h"
#include "korvant/data/parameters.h"
#include "korvant/engine/output/adif.h"
#include "korvant/state/contest.h"

namespace korvant {

namespace {

namespace cp = console::platform;

}  // namespace

void ExportAdif() {
  std::string name = AdifFileName();
  if (cp::files::Exists(name)) {
    uint8_t answer = console::PromptKey(0, "  File " + console::UpCaseText(name) + " exist! Overwrite? Y/N", "WARNING");
    // Any key but Y or y counts as no, and the export ends before BuildAdif has run.
    if (answer != 'Y' && answer != 'y') {
      console::FlushKeyboard();
      return;
    }
  }
  AdifExport ex = BuildAdif(cp::NowUtc());
  // On failure the list of left-out records is skipped too, since no new file exists for it to
  // describe.
  if (!ReplaceOrAsk(name, ex.text)) {
    ShowMessageLine(19, "No ADIF file     -> " + contest.baseName + ".ADI !");
    return;
  }
  ShowProblems(ex.leftOut);
  // Said apart from a whole conversion: the file lacks what the box told.
  ShowMessageLine(19, (ex.leftOut.empty() ? "Conversion ready -> " : "Part converted   -> ") + contest.baseName +
                          ".ADI !");
}

}  // namespace korvant
