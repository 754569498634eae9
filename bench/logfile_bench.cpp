// What the log files cost: a whole band's log loaded and saved, one QSO
// stored (a synced positioned write, paid at every completed QSO), and the
// distance of one QSO.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "korvant/data/locator.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "tests/scratch_dir.h"

namespace {

using namespace korvant;

using testsupport::ScratchDir;

// Sets the base name and band as well as the records, so it has to run before SaveLog, LoadLog or
// StoreRecord.
void FullBand() {
  contest.baseName = "BENCH";
  contest.bandIndex = 2;
  CreateRecordTable();
  for (int n = 1; n <= kMaxQsoCapacity; ++n) {
    QsoRecord& r = Qso(n);
    SetText(r.call, "QX" + std::to_string(n) + "AB");
    SetText(r.rstSent, "59 ");
    SetText(r.rstRcvd, "59 ");
    // The remainder keeps the serial within three digits: 999 stays 999, 1000 becomes 0 and 1001
    // becomes 1.
    SetText(r.serialRcvd, PadSerial(std::to_string(n % 1000)));
    SetText(r.mode, "SSB");
    SetText(r.locator, "JN58RD");
    r.points = 1317;
  }
  // The next free number is one past the last record, which marks the whole table as used.
  qsoTable.newNumber = kMaxQsoCapacity + 1;
}

void BM_SaveLog2000(benchmark::State& state) {
  ScratchDir dir;
  FullBand();
  for (auto _ : state) SaveLog();
}
BENCHMARK(BM_SaveLog2000)->Unit(benchmark::kMillisecond);

void BM_LoadLog2000(benchmark::State& state) {
  ScratchDir dir;
  FullBand();
  SaveLog();
  for (auto _ : state) {
    // A new table for each load keeps the records of FullBand or the previous load out of it; its
    // cost is part of the measured time.
    CreateRecordTable();
    benchmark::DoNotOptimize(LoadLog());
  }
}
BENCHMARK(BM_LoadLog2000)->Unit(benchmark::kMicrosecond);

void BM_StoreRecord(benchmark::State& state) {
  ScratchDir dir;
  FullBand();
  // Puts the full log on disk first, so the loop stores into records that already exist.
  SaveLog();
  int k = 1;
  for (auto _ : state) {
    StoreRecord(k);
    // Steps through 1 to kMaxQsoCapacity and back to 1, never reaching 0, as records count from 1.
    k = k % kMaxQsoCapacity + 1;
  }
}
BENCHMARK(BM_StoreRecord)->Unit(benchmark::kMicrosecond);

void BM_DistanceAndBearing(benchmark::State& state) {
  // Converted outside the loop, so only the distance and bearing are timed.
  Position a = LocatorToPosition("JO59JX"), b = LocatorToPosition("JN58RD");
  for (auto _ : state)
    benchmark::DoNotOptimize(DistanceAndBearing(a, b));
}
BENCHMARK(BM_DistanceAndBearing);

}  // namespace

BENCHMARK_MAIN();
