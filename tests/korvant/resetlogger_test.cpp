/*
 * Proves that ResetLogger brings the program's global records back to their start values. One
 * table holds, for each record, a change and a test for the start value. All changes are made
 * before the single reset, and only then is each record tested again, so one run shows every row
 * that the reset missed. A record without a row in the table is not watched.
 */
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
#include "korvant/state/countries.h"

namespace korvant::testing {
namespace {

// A field of every record away from its start value, then one ResetLogger:
// a record that it leaves out keeps the value. The start values are those
// of the records' own declarations.
TEST_F(FreshContestTest, ResetLoggerPutsEveryRecordBackToItsStartValue) {
  // The functions capture nothing, because the records are globals. The name goes into the failure
  // message and tells which row broke.
  struct Record {
    const char* name;
    std::function<void()> change;
    std::function<bool()> atStart;
  };
  // Some changes go through the program's own calls: IsNewSquare and CountWorkedCountry add to
  // their counts as a side effect, TakeLogLock opens a lock file, and OpenDialog puts a dialog on
  // the stack. The values tested are not always zero or false: the band index starts at 2, the
  // speed at 22, the notebook count at 1, and cutNumbers and activityEnabled start as true.
  // keyingState has two rows, so the tick's counts are tested apart from the release counter.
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
      {"callLocDb", [] { callLocDb.count = 7; }, [] { return callLocDb.count == 0; }},
      {"lookupList", [] { lookupList.scrollIndex = 2; }, [] { return lookupList.scrollIndex == 0; }},
      {"databaseSaveHooks", [] { databaseSaveHooks.afterReadBack = [] {}; },
       [] { return databaseSaveHooks.afterReadBack == nullptr; }},
      {"keyerSettings", [] { keyerSettings.speedWpm = 30; }, [] { return keyerSettings.speedWpm == 22; }},
      {"keyingState", [] { keyingState.releaseCounter = 9; }, [] { return keyingState.releaseCounter == 0; }},
      {"cwBuffer", [] { cwBuffer.cutNumbers = false; }, [] { return cwBuffer.cutNumbers; }},
      {"keyingState (the tick's counts)", [] { keyingState.activityTicks = 77; keyingState.clockDivider = 3; },
       [] { return keyingState.activityTicks == 0 && keyingState.clockDivider == 0 && keyingState.activityEnabled; }},
      {"ticks", [] { ticks.clockTickCount = 77; ticks.transmitting = true; },
       [] { return ticks.clockTickCount == 0 && !ticks.transmitting; }},
      {"tickCells", [] { tickCells.helpShown = true; }, [] { return !tickCells.helpShown; }},
      {"printInputs", [] { printInputs.linesPerPage = 40; }, [] { return printInputs.linesPerPage == 0; }},
      {"entry", [] { entry.endRequested = true; }, [] { return !entry.endRequested; }},
      {"editor", [] { editor.insertMode = true; }, [] { return !editor.insertMode; }},
      {"editFieldState", [] { editFieldState.fieldChanged = true; }, [] { return !editFieldState.fieldChanged; }},
      {"logWindow", [] { logWindow.entryRow = 5; }, [] { return logWindow.entryRow == 1; }},
      {"fileFaults", [] { fileFaults.unattended = true; }, [] { return !fileFaults.unattended; }},
      {"setupFiles", [] { setupFiles.inUse = "MINE.SET"; }, [] { return setupFiles.inUse == "DEFAULT.SET"; }},
      {"radioLink", [] { radioLink.reports.push_back("ROTATOR: gone"); }, [] { return radioLink.reports.empty(); }},
      {"dialogStack", [] { console::OpenDialog(10, 10, 30, 12, " X ", 14, 15); },
       [] { return console::dialogStack.top == nullptr; }},
  };
  for (const Record& r : records) {
    // Each change is tested at once. A change that left the record at its start value would let
    // the last loop pass without proving anything. This also catches a failed lock, as the ASSERT
    // inside that function leaves only the function and not the test.
    r.change();
    EXPECT_FALSE(r.atStart()) << r.name << ": the change did not take";
  }
  // One call has to undo all the rows together, including the open dialog and the held log lock.
  ResetLogger();
  for (const Record& r : records) EXPECT_TRUE(r.atStart()) << r.name << " was not reset";
}

}  // namespace
}  // namespace korvant::testing
