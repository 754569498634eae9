// The call/locator database at its full 9000 records: the look-up that runs
// between two keystrokes when a call is left, the update of a logged QSO,
// and start-up to the entry loop with that database and a band of 2000 QSOs.
#include <benchmark/benchmark.h>

#include <string>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/settings.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/data/dbline.h"
#include "korvant/app/editfield.h"
#include "korvant/app/entryloop.h"
#include "korvant/state/bandlog.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/app/startup.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/ticks.h"
#include "tests/scratch_dir.h"

namespace {

namespace files = console::platform::files;
using namespace korvant;

constexpr int kQsos = 2000;

// 9000 stations, three of them DL1AB with locators of their own.
std::string DatabaseFile() {
  std::string file = "; bench\r\n";
  for (int i = 0; i < kMaxDbRecords; ++i) {
    std::string call = "Q" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    // With 9000 records this holds at i = 7, 3007 and 6007, which get the locators JO17AA, JO47AA
    // and JO77AA from the line below. The look-up benchmark counts these three, and the update
    // benchmark names the last one, so the step, the offset and the locator formula have to change
    // together with them.
    if (i % 3000 == 7) call = "DL1AB";
    std::string locator = "JO" + std::to_string(10 + i % 90) + "AA";
    // The mask walks through the eight single bits, 1 for i = 0 up to 128 for i = 7, and then
    // starts again.
    file += calldb::FormatDbLine(call, locator, static_cast<uint8_t>(1u << (i % 8)));
  }
  return file;
}

struct Scratch {
  testsupport::ScratchDir dir;
  // The member dir is constructed before this body runs, so it exists before the files are written
  // by their relative names. StartDatabase comes last because the database file and the contest
  // parameters have to be in place by then.
  Scratch() {
    console::platform::ApplySettings(console::platform::PlatformSettings{});
    console::platform::headless::Start();
    files::Replace("DEVICES.CFG", "SOUND = off\n");
    files::Replace(kDatabaseFileName, DatabaseFile());
    contest = ContestParameters{};
    contest.baseName = "BENCH";
    contest.ownLocator = "JO60AA";
    contest.ownPosition = LocatorToPosition("JO60AA");
    StartDatabase();
  }
};

// BENCH.PAR and a BENCH.144 of 2000 QSOs, written by the logger's own save.
void WriteContest() {
  files::Replace("BENCH.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
  CreateRecordTable(kQsos);
  for (int i = 1; i <= kQsos; ++i) {
    QsoRecord& r = Qso(i);
    SetText(r.number, NumberText(i));
    SetText(r.date, "060626");
    SetText(r.time, "1200");
    SetText(r.call, "QX" + std::to_string(i));
    SetText(r.rstSent, "59 ");
    SetText(r.rstRcvd, "59 ");
    // The remainder keeps the serial within three digits: QSO 999 gives 999, QSO 1000 starts again
    // from 0 and is padded.
    SetText(r.serialRcvd, PadSerial(std::to_string(i % 1000)));
    SetText(r.mode, "SSB");
    SetText(r.locator, "JN" + std::to_string(10 + i % 90) + "AA");
    r.points = static_cast<int16_t>(100 + i % 700);
  }
  // Records are numbered from 1, so the next free number is one past the last filled record. The
  // start-up benchmark expects the same 2001 after it has loaded the log.
  qsoTable.newNumber = kQsos + 1;
  SaveLog();
}

void BM_LookUpCallOver9000Records(benchmark::State& state) {
  Scratch scratch;
  CreateRecordTable(10);
  for (auto _ : state) {
    // Gives each look-up the same empty field in record 1, whatever the pass before it left there.
    // This small cost is part of the measured time.
    SetText(Qso(1).locator, "");
    LookUpCall("DL1AB", 2, true);
  }
  // Guards the figure: a look-up that found fewer than the three DL1AB records would have measured
  // other work.
  if (lookupList.count != 3) state.SkipWithError("the three records were not found");
}
BENCHMARK(BM_LookUpCallOver9000Records)->Unit(benchmark::kMicrosecond);

void BM_AutoUpdateOfAKnownPair(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) AutoUpdate("DL1AB", "JO77AA", 1);  // the last of the three
}
BENCHMARK(BM_AutoUpdateOfAKnownPair)->Unit(benchmark::kMicrosecond);

void BM_StartupWith9000LineDatabaseAnd2000Qsos(benchmark::State& state) {
  Scratch scratch;
  WriteContest();
  // The shared state is put back first, so that a pass does not build on the contest, entry and
  // statistics of the one before. The resets and RemoveTicks are timed along with the start-up
  // itself.
  for (auto _ : state) {
    console::ResetDialogStack();
    contest = ContestParameters{};
    entry = EntryState{};
    ResetStatistics();
    logWindow.entryRow = 1;
    StartDatabase();
    CreateRecordTable();
    StartContest("BENCH");
    RemoveTicks();
  }
  // Looks at the state after the last pass: a full database and all 2000 QSOs, or the benchmark
  // reports an error instead of a time.
  if (callLocDb.count != kMaxDbRecords || qsoTable.newNumber != kQsos + 1) state.SkipWithError("not loaded");
}
BENCHMARK(BM_StartupWith9000LineDatabaseAnd2000Qsos)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
