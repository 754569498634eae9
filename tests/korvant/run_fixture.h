// A fresh contest for the entry-line tests: the headless backend, an empty
// temporary directory as the current directory, a small record table and
// the own station at JO59JX.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/dialog.h"
#include "console/platform/headless.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "korvant/calldb/calldb.h"
#include "korvant/core/editors.h"
#include "korvant/core/entryloop.h"
#include "korvant/core/locator.h"
#include "korvant/core/logwindow.h"
#include "korvant/core/parameters.h"
#include "korvant/core/qso.h"
#include "korvant/core/statistics.h"
#include "korvant/keyer/keyersettings.h"
#include "korvant/keyer/ticks.h"

namespace korvant::testing {

namespace headless = console::platform::headless;

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/korvant-runa-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    console::platform::ApplySettings(console::platform::PlatformSettings{});  // no devices
    headless::Start();
    console::ResetDialogStack();
    contest = ContestParameters{};
    contest.baseName = "TEST";
    contest.ownCall = "OK1XYZ";
    contest.ownLocator = "JO60AA";
    contest.ownPosition = LocatorToPosition("JO60AA");
    entry = EntryState{};
    entry.editorsEnabled = true;
    editor = EditorState{};
    ResetStatistics();
    stats.instantCheck = false;
    ticks.activityTicks = 0;
    ticks.activityEnabled = true;
    ticks.capsLockPtt = false;
    ticks.clockDivider = 0;
    ResetKeyerSettings();
    CreateRecordTable(capacity_);
    CallLocDb = CallLocDbState{};  // no database unless a test loads one
    LookupList = LookupListState{};
    qsoTable.modeIndex = kSsb;
    LogWindow.entryRow = 1;
    OpenLogWindow();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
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
  void RunLoop() { EXPECT_THROW(EntryLoop(), headless::OutOfKeys); }

  // Text of a LogWindow row (columns 2..60) from a window column on.
  static std::string LineAt(int row, int column, int width) {
    return headless::TextAt(1 + column, column + width, 9 + row);
  }

  int capacity_ = 50;
  std::filesystem::path old_, dir_;
};

}  // namespace korvant::testing
