// The outputs of a big contest: the print file and the report of a full
// band of 2000 QSOs, and the ADIF export of eight such bands, with an
// EU_CTY.DAT of a few hundred prefixes. Headless: no dialog is shown, the
// station texts are set.
#include <benchmark/benchmark.h>

#include <string>

#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/logfile.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/output/adif.h"
#include "korvant/data/country.h"
#include "korvant/app/countrylist.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/engine/output/report.h"
#include "korvant/app/reportfile.h"
#include "tests/scratch_dir.h"

namespace {

namespace files = console::platform::files;
using namespace korvant;

constexpr int kQsos = 2000;

std::string Square(int k) {
  std::string s = "JO";
  s += static_cast<char>('0' + k % 10);
  s += static_cast<char>('0' + k / 10 % 10);
  return s;
}

std::string CallOf(int k) {
  static const char* prefixes[] = {"OH", "SM", "DL", "OK", "SP", "LA", "OZ", "HA", "YU", "S5"};
  return std::string(prefixes[k % 10]) + std::to_string(k % 9 + 1) + "A" + static_cast<char>('A' + k % 26);
}

QsoRecord Record(int i) {
  QsoRecord r{};
  SetText(r.number, NumberText(i));
  SetText(r.date, "060626");
  SetText(r.time, "1200");
  SetText(r.call, CallOf(i));
  SetText(r.rstSent, i % 2 ? "59 " : "599");
  SetText(r.rstRcvd, i % 2 ? "59 " : "599");
  SetText(r.serialRcvd, PadSerial(std::to_string(i % 999 + 1)));
  SetText(r.mode, i % 2 ? "SSB" : "CW ");
  SetText(r.locator, Square(i) + "AA");
  r.points = static_cast<int16_t>(i % 1500 + 2);
  if (i % 97 == 0) MarkWiped(r);
  return r;
}

// BENCH on all eight bands, the current one in the table, and a country
// file of 500 prefixes.
void MakeContest() {
  console::platform::headless::Start();
  contest = ContestParameters{};
  contest.baseName = "BENCH";
  contest.ownCall = "OK1XYZ";
  contest.ownLocator = "JO60AA";
  contest.bandIndex = 2;
  printInputs = PrintInputs{"IC-9700", "100", "IC-9700", "4X17EL", "450", 50};
  std::string log;
  for (int i = 1; i <= kQsos; ++i) {
    QsoRecord r = Record(i);
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  for (int b = 1; b <= kBandCount; ++b) files::Replace(LogFileName("BENCH", b), log);
  std::string countries;
  for (int line = 0; line < 100; ++line) {
    countries += "C" + std::to_string(line % 10) + " ,";
    for (int k = 0; k < 5; ++k) countries += std::string(1, static_cast<char>('A' + line % 26)) + std::to_string(line * 5 + k) + ",";
    countries += "\r\n";
  }
  countries += "OH ,OH,\r\nSM ,SM,\r\nDL ,DL,\r\nOK ,OK,\r\nSP ,SP,\r\nLA ,LA,\r\nOZ ,OZ,\r\nHA ,HA,\r\nYU ,YU,\r\nS5 ,S5,\r\n";
  files::Replace(kCountryFileName, countries);
  CreateRecordTable(kQsos);
  LoadLog();
  CountLoadedLog();
}

// What PRINTLOG does after its dialog, then the report, then ADIF.
void BM_PrintReportAndAdif(benchmark::State& state) {
  testsupport::ScratchDir dir;
  MakeContest();
  const console::platform::DateTime today{2026, 6, 6, 12, 0, 0, 0};
  for (auto _ : state) {
    CountLogCountries(8, 1);
    std::string print;
    WriteSummaryAndLog(print, today);
    files::Replace(PrintFileName(), print);
    WriteReportFile();
    files::Replace(AdifFileName(), AdifText(today));
  }
}
BENCHMARK(BM_PrintReportAndAdif)->Unit(benchmark::kMillisecond);

void BM_CountryOfCall(benchmark::State& state) {
  testsupport::ScratchDir dir;
  MakeContest();
  LoadCountryTable();
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(CountryOfCall(CallOf(++k)));
  FreeCountryTable();
}
BENCHMARK(BM_CountryOfCall);

}  // namespace

BENCHMARK_MAIN();
