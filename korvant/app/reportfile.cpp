/*
 * Counts the loaded log, builds the whole report as one string in memory, shows the top-ten search
 * percentage on the entry line and then hands the string over to replace the file.
 */
#include "korvant/app/reportfile.h"

#include <string>

#include "console/platform/screen.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/logwindow.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/engine/output/outtext.h"
#include "korvant/engine/output/report.h"

namespace korvant {

namespace {

namespace cp = console::platform;

}  // namespace

bool WriteReportFile() {
  CountLoadedLog();  // the totals of the table as it is, wipes included
  std::string text = ReportText(ActivityTicks());
  OpenLogWindow();
  cp::GotoXY(8, logWindow.entryRow);
  cp::WriteText(RealText(TopTenSearchedPercent(), 4, 1) + "% REP");
  // By now the report is complete, so a failed write loses no counting.
  return ReplaceOrAsk(ReportFileName(), text);
}

}  // namespace korvant
