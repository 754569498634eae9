// What a conversion costs: a full band's log of 2000 QSOs read, converted
// with the country table and written as an EDI file (the run without the
// form), and the conversion alone in memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "console/platform/files.h"
#include "ediconvert/convert.h"
#include "ediconvert/edifile.h"
#include "korvant/data/qso.h"
#include "korvant/data/country.h"
#include "tests/scratch_dir.h"

namespace {

using namespace ediconvert;
namespace files = console::platform::files;

constexpr int kQsos = 2000;

// A country table of a realistic size: 300 lines of two prefixes each.
std::string CountryFile() {
  std::string text = "# bench\r\n";
  for (int i = 0; i < 300; ++i) {
    std::string p{static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26)};
    text += p + " ," + p + "," + p + "1,\r\n";
  }
  return text;
}

// Calls from many countries, locators from many squares, a dupe now and then.
std::string FullLog() {
  std::string log;
  for (int n = 1; n <= kQsos; ++n) {
    korvant::QsoRecord r{};
    korvant::SetText(r.number, korvant::NumberText(n));
    korvant::SetText(r.date, "170623");
    korvant::SetText(r.time, "1405");
    std::string prefix{static_cast<char>('A' + n % 26), static_cast<char>('A' + n / 26 % 26)};
    korvant::SetText(r.call, prefix + std::to_string(n % 10) + "ABC/P");
    korvant::SetText(r.rstSent, "599");
    korvant::SetText(r.rstRcvd, "57 ");
    korvant::SetText(r.serialRcvd, korvant::PadSerial(std::to_string(n % 1000)));
    korvant::SetText(r.mode, n % 3 ? "CW " : "SSB");
    std::string loc{'J', static_cast<char>('A' + n % 18), static_cast<char>('0' + n % 10),
                    static_cast<char>('0' + n / 10 % 10), 'A', 'X'};
    korvant::SetText(r.locator, loc);
    r.points = static_cast<int16_t>(n % 17 ? 100 + n % 900 : 0);
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return log;
}

void BM_ConvertAndWrite2000(benchmark::State& state) {
  testsupport::ScratchDir dir;
  std::ofstream("EU_CTY.DAT", std::ios::binary) << CountryFile();
  std::ofstream("BENCH.144", std::ios::binary) << FullLog();
  EdiHeader header;
  header[1] = "Bench contest";
  for (auto _ : state) {
    std::string log = *files::ReadAll("BENCH.144");
    countryTable = korvant::ReadCountryTable().value_or(korvant::CountryTable{});
    SetUpStorage(StorageCapacity());
    ConvertLog(log);
    countryTable = korvant::CountryTable{};
    WriteEdiFile("BENCH.EDI", header, storage);
  }
  state.counters["squares"] = storage.totals.squareCount;
  state.counters["countries"] = storage.totals.countryCount;
}
BENCHMARK(BM_ConvertAndWrite2000)->Unit(benchmark::kMillisecond);

void BM_ConvertInMemory2000(benchmark::State& state) {
  countryTable = korvant::ParseCountryTable(CountryFile());
  const std::string log = FullLog();
  for (auto _ : state) {
    SetUpStorage(kMaxQsoSlots);
    ConvertLog(log);
    benchmark::DoNotOptimize(BuildEdiFile(EdiHeader{}, storage));
  }
  countryTable = korvant::CountryTable{};
}
BENCHMARK(BM_ConvertInMemory2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
