// A contest before its first key: a scratch directory of its own as the
// current directory (under TMPDIR, removed afterwards), the headless screen
// and keyboard, no devices, and every piece of logger state at the value
// the program starts with. All logger tests build on this one reset, so
// that no test sees what the one before left behind.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/editfield.h"
#include "korvant/app/editors.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/locator.h"
#include "korvant/state/bandlog.h"
#include "korvant/state/contest.h"
#include "korvant/state/loglock.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/notebook.h"
#include "korvant/state/points.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/app/help.h"
#include "korvant/app/resetlogger.h"
#include "korvant/app/tickcells.h"
#include "korvant/app/setupfile.h"
#include "tests/scratch_dir.h"

namespace korvant::testing {

namespace hl = console::platform::headless;
namespace cp = console::platform;

// Every module's state as at start-up (no database unless a test loads
// one), the record table at its largest.
inline void ResetLoggerState() {
  hl::Start();
  ResetLogger();
  ShowTickCells();
  CreateRecordTable(kMaxQsoCapacity);
}

class FreshContestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePorts(0, 0);
    ResetLoggerState();
  }
  void TearDown() override { ReleaseLogLocks(); }

  // Serial and parallel ports recorded in memory, COM1.. and LPT1.. first.
  static void UsePorts(int serial, int parallel) {
    cp::PlatformSettings s;
    for (int i = 0; i < serial; ++i) s.serial[i].kind = cp::DeviceKind::Record;
    for (int i = 0; i < parallel; ++i) s.parallel[i].kind = cp::DeviceKind::Record;
    cp::ApplySettings(s);
  }

  testsupport::ScratchDir dir_;
};

}  // namespace korvant::testing
