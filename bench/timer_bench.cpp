// The real tick thread for ten seconds: how late the ticks come (p50, p99,
// max in microseconds) and how much of a core the thread takes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "console/platform/timer.h"

namespace cp = console::platform;

namespace {

constexpr int kSeconds = 10;
std::array<int64_t, 4096> lateness;  // ns, one per tick
std::atomic<size_t> count{0};

void Probe(int64_t ns) {
  size_t i = count.fetch_add(1, std::memory_order_relaxed);
  if (i < lateness.size()) lateness[i] = ns;
}

// Handlers as light as the keyer's: a few counters.
std::atomic<int> fastCalls{0}, slowCalls{0};
void Fast() { fastCalls.fetch_add(1, std::memory_order_relaxed); }
void Slow() { slowCalls.fetch_add(1, std::memory_order_relaxed); }

double Percentile(std::vector<int64_t>& v, double p) {
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return static_cast<double>(v[i]) / 1000.0;
}

void BM_TimerThread(benchmark::State& state) {
  for (auto _ : state) {
    count = 0;
    cp::SetTickLatenessProbe(Probe);
    auto start = std::chrono::steady_clock::now();
    cp::InstallTimer(Fast, Slow);
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    cp::RemoveTimer();
    // Read after the thread ended: it stores its final CPU time on the way out.
    cp::TimerStats after = cp::CurrentTimerStats();
    double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    cp::SetTickLatenessProbe(nullptr);

    std::vector<int64_t> v(lateness.begin(), lateness.begin() + std::min(count.load(), lateness.size()));
    if (v.empty()) {
      state.SkipWithError("no ticks");
      return;
    }
    int64_t maxNs = *std::max_element(v.begin(), v.end());
    state.counters["ticks"] = static_cast<double>(v.size());
    state.counters["tick_hz"] = static_cast<double>(v.size()) / (wallNs / 1e9);
    state.counters["late_p50_us"] = Percentile(v, 0.50);
    state.counters["late_p99_us"] = Percentile(v, 0.99);
    state.counters["late_max_us"] = static_cast<double>(maxNs) / 1000.0;
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(after.threadCpuNs) / wallNs;
    state.counters["realtime"] = after.realtime ? 1 : 0;
    state.counters["slow_ticks"] = slowCalls.load();
  }
}
BENCHMARK(BM_TimerThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
