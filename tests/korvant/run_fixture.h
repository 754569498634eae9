// The entry-line tests: a fresh contest (fresh_contest.h) of the own
// station OK1XYZ at JO60AA, a small record table, the entry line ready.
#pragma once
#include <string>
#include <string_view>

#include "fresh_contest.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant::testing {

namespace hl = console::platform::headless;

class RunTest : public FreshContestTest {
 protected:
  void SetUp() override {
    FreshContestTest::SetUp();
    contest.baseName = "TEST";
    contest.ownCall = "OK1XYZ";
    contest.ownLocator = "JO60AA";
    contest.ownPosition = LocatorToPosition("JO60AA");
    entry.editorsEnabled = true;
    CreateRecordTable(capacity_);
    logWindow.entryRow = 1;
    OpenLogWindow();
  }

  // Puts a logged QSO into the table as CompleteQso would have left it.
  void AddLogged(std::string_view call, std::string_view locator, int16_t points,
                 std::string_view mode = "SSB") {
    int n = qsoTable.newNumber;
    QsoRecord& r = Qso(n);
    SetText(r.number, NumberText(n));
    SetText(r.date, "060626");
    SetText(r.time, "1200");
    SetText(r.call, call);
    SetText(r.rstSent, "59 ");
    SetText(r.rstRcvd, "59 ");
    SetText(r.serialRcvd, "001");
    SetText(r.mode, mode);
    SetText(r.locator, locator);
    r.points = points;
    qsoTable.newNumber = qsoTable.currentNumber = n + 1;
  }

  // Runs the entry loop over the keys pushed so far, until they run out.
  void RunLoop() { EXPECT_THROW(EntryLoop(), hl::OutOfKeys); }

  // Text of a LogWindow row (columns 2..60) from a window column on.
  static std::string LineAt(int row, int column, int width) {
    return hl::TextAt(1 + column, column + width, 9 + row);
  }

  int capacity_ = 50;
};

}  // namespace korvant::testing
