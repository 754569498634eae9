// The common ground of the set-up, log-window and command tests: a fresh
// temporary directory as the current directory, the headless screen and
// keyboard, no devices, and every module's state at its start-up value.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "korvant/calldb/calldb.h"
#include "korvant/core/entryloop.h"
#include "korvant/core/logwindow.h"
#include "korvant/core/parameters.h"
#include "korvant/core/qso.h"
#include "korvant/core/statistics.h"
#include "korvant/keyer/cwbuffer.h"
#include "korvant/keyer/keyersettings.h"
#include "korvant/output/help.h"
#include "korvant/output/setupfile.h"

namespace korvant::testing {

namespace hl = console::platform::headless;
namespace cp = console::platform;

class RunBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/korvant-runb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    UsePorts(0, 0);
    hl::Start();
    console::ResetDialogStack();
    ResetKeyerSettings();
    CwBuffer = CwBufferState{};
    contest = ContestParameters{};
    stats = Statistics{};
    entry = EntryState{};
    LogWindow = LogWindowState{};
    SetupFiles = SetupFileState{};
    Help = HelpState{};
    CreateRecordTable(kMaxQsoCapacity);
    CallLocDb = CallLocDbState{};  // no database unless a test loads one
    LookupList = LookupListState{};
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
  }

  // Serial and parallel ports recorded in memory, COM1.. and LPT1.. first.
  static void UsePorts(int serial, int parallel) {
    cp::PlatformSettings s;
    for (int i = 0; i < serial; ++i) s.serial[i].kind = cp::DeviceKind::Record;
    for (int i = 0; i < parallel; ++i) s.parallel[i].kind = cp::DeviceKind::Record;
    cp::ApplySettings(s);
  }

  // QSOs 1..n logged (call QX<n>, locator JN<n % 100>AA), the entry line on
  // the new QSO n + 1.
  static void LogQsos(int n) {
    for (int i = 1; i <= n; ++i) {
      QsoRecord& q = Qso(i);
      SetText(q.time, "1200");
      SetText(q.date, "060626");
      SetText(q.call, "QX" + std::to_string(i));
      SetText(q.rstSent, "59 ");
      SetText(q.rstRcvd, "59 ");
      SetText(q.serialRcvd, "001");
      SetText(q.mode, "SSB");
      std::string sq = std::to_string(10 + i % 90);
      SetText(q.locator, "JN" + sq + "AA");
      q.points = static_cast<int16_t>(i);
    }
    qsoTable.newNumber = n + 1;
    qsoTable.currentNumber = n + 1;
  }

  // The call shown on a log-window row (screen columns 9..22).
  static std::string CallOnRow(int row) {
    std::string s = hl::TextAt(9, 22, 9 + row);
    return s.substr(0, s.find(' '));
  }
  // The serial sent shown on a log-window row, as a number.
  static int NumberOnRow(int row) { return std::stoi(hl::TextAt(27, 30, 9 + row)); }

  static std::string ReadFile(const std::string& name) {
    return cp::files::ReadAll(name).value_or("<missing>");
  }

  std::filesystem::path oldDir_, dir_;
};

}  // namespace korvant::testing
