#include "korvant/app/resetlogger.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "fresh_contest.h"
#include "korvant/app/radiolink.h"
#include "korvant/app/tickcells.h"
#include "korvant/data/country.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/output/printlog.h"

namespace korvant::testing {
namespace {

// A field of every record away from its start value, then one ResetLogger:
// a record that it leaves out keeps the value. The start values are those
// of the records' own declarations.
TEST_F(FreshContestTest, ResetLoggerPutsEveryRecordBackToItsStartValue) {
  struct Record {
    const char* name;
    std::function<void()> change;
    std::function<bool()> atStart;
  };
  const Record records[] = {
      {"contest", [] { contest.ownCall = "QX1A"; }, [] { return contest.ownCall.empty() && contest.bandIndex == 2; }},
      {"qsoTable", [] { qsoTable.modeIndex = kCw; },
       [] { return qsoTable.modeIndex == kSsb && qsoTable.capacity == 0 && qsoTable.newNumber == 1; }},
      {"stats", [] { stats.instantCheck = true; stats.totalScore = 5; },
       [] { return !stats.instantCheck && stats.totalScore == 0; }},
      {"workedSquares", [] { IsNewSquare("JO60"); }, [] { return workedSquares.count == 0; }},
      {"lastQrb", [] { lastQrb.result.distance = 123; }, [] { return lastQrb.result.distance == 0; }},
      {"notebook", [] { notebook.count = 3; }, [] { return notebook.count == 1; }},
      {"countryTable", [] { countryTable.entries.push_back({"OK", "OK"}); },
       [] { return countryTable.entries.empty(); }},
      {"workedCountries", [] { CountWorkedCountry("OK"); }, [] { return workedCountries.count == 0; }},
      {"logFileState", [] { logFileState.failedStore = 4; }, [] { return logFileState.failedStore == 0; }},
      {"logLock", [] { ASSERT_EQ(TakeLogLock("TEST.144"), std::nullopt); },
       [] { return logLock.fd == -1 && logLock.file.empty(); }},
      {"CallLocDb", [] { CallLocDb.count = 7; }, [] { return CallLocDb.count == 0; }},
      {"LookupList", [] { LookupList.scrollIndex = 2; }, [] { return LookupList.scrollIndex == 0; }},
      {"databaseSaveHooks", [] { databaseSaveHooks.afterReadBack = [] {}; },
       [] { return databaseSaveHooks.afterReadBack == nullptr; }},
      {"Keyer", [] { Keyer.speedWpm = 30; }, [] { return Keyer.speedWpm == 22; }},
      {"keying", [] { keying.releaseCounter = 9; }, [] { return keying.releaseCounter == 0; }},
      {"CwBuffer", [] { CwBuffer.cutNumbers = false; }, [] { return CwBuffer.cutNumbers; }},
      {"keying (the tick's counts)", [] { keying.activityTicks = 77; keying.clockDivider = 3; },
       [] { return keying.activityTicks == 0 && keying.clockDivider == 0 && keying.activityEnabled; }},
      {"ticks", [] { ticks.clockTickCount = 77; ticks.transmitting = true; },
       [] { return ticks.clockTickCount == 0 && !ticks.transmitting; }},
      {"tickCells", [] { tickCells.helpShown = true; }, [] { return !tickCells.helpShown; }},
      {"printInputs", [] { printInputs.linesPerPage = 40; }, [] { return printInputs.linesPerPage == 0; }},
      {"entry", [] { entry.endRequested = true; }, [] { return !entry.endRequested; }},
      {"editor", [] { editor.insertMode = true; }, [] { return !editor.insertMode; }},
      {"editFieldState", [] { editFieldState.fieldChanged = true; }, [] { return !editFieldState.fieldChanged; }},
      {"LogWindow", [] { LogWindow.entryRow = 5; }, [] { return LogWindow.entryRow == 1; }},
      {"fileFaults", [] { fileFaults.unattended = true; }, [] { return !fileFaults.unattended; }},
      {"SetupFiles", [] { SetupFiles.inUse = "MINE.SET"; }, [] { return SetupFiles.inUse == "DEFAULT.SET"; }},
      {"RadioLink", [] { RadioLink.reports.push_back("ROTATOR: gone"); }, [] { return RadioLink.reports.empty(); }},
      {"dialogStack", [] { console::OpenDialog(10, 10, 30, 12, " X ", 14, 15); },
       [] { return console::dialogStack.top == nullptr; }},
  };
  for (const Record& r : records) {
    r.change();
    EXPECT_FALSE(r.atStart()) << r.name << ": the change did not take";
  }
  ResetLogger();
  for (const Record& r : records) EXPECT_TRUE(r.atStart()) << r.name << " was not reset";
}

}  // namespace
}  // namespace korvant::testing
