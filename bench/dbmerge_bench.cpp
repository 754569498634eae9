// Two full databases of 7899 lines each, half of their call/locator pairs
// in both: the passes alone, and a whole run with files, progress on the
// (headless) screen and the renames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/platform/headless.h"
#include "dbmerge/run.h"
#include "dbmerge/table.h"
#include "korvant/data/dbline.h"
#include "tests/scratch_dir.h"

namespace {

using korvant::calldb::FormatDbLine;

// Splits k into a letter (k % 26), a digit (k / 26 % 10) and the rest, k / 260 + 1, in base 36
// with the lowest digit first. No two k share a call, and the + 1 ensures at least one closing
// character. For k = 7898 the parts are 20, 3 and 31, which gives QU3V; k = 11848 gives QS5A1.
std::string CallOf(int k) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string call = "Q";
  call += static_cast<char>('A' + k % 26);
  call += std::to_string(k / 26 % 10);
  for (int n = k / 260 + 1; n > 0; n /= 36) call += kDigits[n % 36];
  return call;
}

// Mixed-radix digits of k, lowest first, so locators repeat only after 10 * 10 * 24 * 24 = 57600
// values, far above the 11848 used here. For k = 7898 the result is JO89GD.
std::string LocatorOf(int k) {
  std::string loc = "JO00AA";
  loc[2] = static_cast<char>('0' + k % 10);
  loc[3] = static_cast<char>('0' + k / 10 % 10);
  loc[4] = static_cast<char>('A' + k / 100 % 24);
  loc[5] = static_cast<char>('A' + k / 2400 % 24);
  return loc;
}

// File one: pairs 0..7898. File two: pairs 3950..11848 (the first half of
// them shared with file one), in shuffled order, with other band masks.
struct Inputs {
  std::string first, second;
};
const Inputs& MakeInputs() {
  // A function-local static is built once, on the first call, and both benchmarks then share it.
  // They call this before their loops, so generating the text is not timed.
  static const Inputs inputs = [] {
    Inputs in;
    std::mt19937 rng(7);
    for (int k = 0; k < dbmerge::kMaxLines; ++k)
      in.first += FormatDbLine(CallOf(k), LocatorOf(k), 1 << (k % 8));
    std::vector<int> keys;
    // 7899 / 2 + 1 = 3950, so the keys run to 11848 and the two files share the 3949 pairs
    // 3950..7898.
    for (int k = 0; k < dbmerge::kMaxLines; ++k) keys.push_back(k + dbmerge::kMaxLines / 2 + 1);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys) in.second += FormatDbLine(CallOf(k), LocatorOf(k), 2);
    return in;
  }();
  return inputs;
}

void ShowNothing(int, int) {}
bool NeverStop() { return false; }
constexpr dbmerge::ProgressSink kQuiet{ShowNothing, NeverStop};

void BM_CompressAndMergeTwoFullTables(benchmark::State& state) {
  const Inputs& in = MakeInputs();
  // One raw table serves both inputs: the first file must be compressed out of it before the
  // second is read in. The two compressed tables are cleared in each pass so that nothing is
  // carried over from the last.
  dbmerge::MergeTable raw, first, second;
  dbmerge::ClearTable(raw);
  for (auto _ : state) {
    dbmerge::ClearTable(first);
    dbmerge::ClearTable(second);
    dbmerge::ReadTable(in.first, raw);
    dbmerge::CompressTable(raw, first, kQuiet);
    dbmerge::ReadTable(in.second, raw);
    dbmerge::CompressTable(raw, second, kQuiet);
    std::string result;
    dbmerge::MergeCounts counts;
    dbmerge::MergeTables(first, second, result, counts, kQuiet);
    benchmark::DoNotOptimize(result.data());
    state.counters["records"] = counts.written;
  }
}
BENCHMARK(BM_CompressAndMergeTwoFullTables)->Unit(benchmark::kMillisecond);

void BM_WholeRunOnFiles(benchmark::State& state) {
  const Inputs& in = MakeInputs();
  testsupport::ScratchDir dir;
  for (auto _ : state) {
    // Restoring the starting state is kept out of the time: no result file yet, and both inputs
    // written afresh. The temporary streams close at the end of their statements, so the data is
    // in the files before the run opens them.
    state.PauseTiming();
    std::filesystem::remove("RESULT.DAT");
    std::ofstream("ONE.DAT", std::ios::binary) << in.first;
    std::ofstream("TWO.DAT", std::ios::binary) << in.second;
    console::platform::headless::Start();
    state.ResumeTiming();
    // The names are passed in lower case while the files are in upper case, so the run also pays
    // for finding names without regard to case.
    if (dbmerge::RunDbMerge({"one.dat", "two.dat", "result.dat"}) != dbmerge::RunEnd::Completed) {
      state.SkipWithError("run did not complete");
      break;
    }
  }
  state.counters["records"] = dbmerge::run.counts.written;
}
BENCHMARK(BM_WholeRunOnFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
