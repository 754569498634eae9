// What the console library costs: a dialog opened and closed over the screen
// (every box and menu of the programs does this), and finding a file name
// without regard to case, which every file operation pays with one pass
// over the current directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/screen.h"
#include "tests/scratch_dir.h"

namespace {

namespace cp = console::platform;

using testsupport::ScratchDir;

void BM_DialogOpenClose(benchmark::State& state) {
  cp::headless::Start();
  console::ResetDialogStack();
  const int width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    console::OpenDialog(1, 1, width, 25 * width / 80, "Title", 0x4F, 0x4E);
    cp::ClearWindow();
    console::CloseDialog();
  }
  benchmark::DoNotOptimize(cp::screen.cells.data());
}
BENCHMARK(BM_DialogOpenClose)->Arg(20)->Arg(80);

// A contest directory of n files; the name asked for is in the other case.
void BM_ResolveName(benchmark::State& state) {
  ScratchDir dir;
  const int files = static_cast<int>(state.range(0));
  for (int i = 0; i < files; ++i) std::ofstream("contest" + std::to_string(i) + ".144");
  const std::string wanted = "CONTEST" + std::to_string(files - 1) + ".144";
  for (auto _ : state) benchmark::DoNotOptimize(cp::files::Resolve(wanted));
  state.counters["files"] = files;
}
BENCHMARK(BM_ResolveName)->Arg(10)->Arg(1000);

void BM_FindPattern(benchmark::State& state) {
  ScratchDir dir;
  const int files = static_cast<int>(state.range(0));
  for (int i = 0; i < files; ++i) std::ofstream("c" + std::to_string(i) + (i % 2 ? ".par" : ".144"));
  for (auto _ : state) benchmark::DoNotOptimize(cp::files::Find("*.PAR"));
}
BENCHMARK(BM_FindPattern)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
