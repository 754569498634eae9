// The label printer on a log of 2000 QSOs (headless): start-up through the
// band, operator and log menus to the main screen, then one label through
// the file target (its synced append included) and the quit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/scratch_dir.h"
#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/keyboard.h"
#include "console/platform/settings.h"
#include "korvant/data/qso.h"
#include "labelprint/logs.h"
#include "labelprint/operator.h"
#include "labelprint/program.h"
#include "labelprint/settings.h"

namespace {

namespace cp = console::platform;
namespace hl = console::platform::headless;
namespace key = console::platform::key;
using namespace labelprint;

constexpr int kQsos = 2000;

// Writes into the current directory, so the caller must have its ScratchDir in place first. The
// number in each call keeps them distinct though the letter repeats: 1 gives QB1, 27 gives QB27,
// 2000 gives QY2000.
void WriteContest() {
  std::string log;
  for (int i = 1; i <= kQsos; ++i) {
    korvant::QsoRecord r{};
    korvant::SetText(r.number, korvant::NumberText(i));
    korvant::SetText(r.date, "060626");
    korvant::SetText(r.time, "1200");
    korvant::SetText(r.call, "Q" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
    korvant::SetText(r.rstSent, "59 ");
    korvant::SetText(r.rstRcvd, "59 ");
    korvant::SetText(r.serialRcvd, "001");
    korvant::SetText(r.mode, i % 3 ? "SSB" : "CW ");
    korvant::SetText(r.locator, "JO60AA");
    // Records are stored as raw bytes back to back, so QSO i starts at (i - 1) * sizeof r. The r{}
    // above gives the fields not set here a defined value.
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  cp::files::Replace("BENCH.144", log);
  cp::files::Replace("JOE.USR", "OK1XYZ\r\nFT817\r\nYAGI\r\nJO60AA\r\nJoe\r\n");
}

// Iterations share one process, so the state left by the last session is reset here before the
// next one's keys are pushed.
void FreshRun() {
  hl::Start();
  console::ResetDialogStack();
  ResetLabelLog();
  ResetOperatorData();
  ResetLabelSettings();
}

void BM_StartUpWith2000Qsos(benchmark::State& state) {
  testsupport::ScratchDir dir;
  cp::ApplySettings(cp::PlatformSettings{});
  WriteContest();
  for (auto _ : state) {
    FreshRun();
    // All keys are queued before StartUp, because nobody types while it runs; their order must
    // follow the order of the menus.
    hl::PushKeys({'B', key::Enter, 'A', key::Enter, key::Enter});
    StartUp();
  }
  if (QsoCount() != kQsos) state.SkipWithError("the log did not load");
}
BENCHMARK(BM_StartUpWith2000Qsos)->Unit(benchmark::kMillisecond);

void BM_StartUpAndOneLabelIntoTheFile(benchmark::State& state) {
  testsupport::ScratchDir dir;
  cp::ApplySettings(cp::PlatformSettings{});
  WriteContest();
  for (auto _ : state) {
    FreshRun();
    // The first five keys are those of the start-up benchmark; the rest make the label and quit.
    hl::PushKeys({'B', key::Enter, 'A', key::Enter, key::Enter, key::Enter, 'Y', key::Esc, 'Y'});
    try {
      RunSession();
    } catch (const ProgramEnd&) {
    }
  }
  // The directory serves all iterations, so this shows that some label was written, not one for
  // each iteration.
  auto size = cp::files::Size("BENCH.QSL");
  if (!size || *size == 0) state.SkipWithError("no label was written");
}
BENCHMARK(BM_StartUpAndOneLabelIntoTheFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
