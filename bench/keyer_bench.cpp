// The keyer on the real timer thread and a recording serial port:
//  - "PARIS " for about 30 s at 22 and 40 WPM: every key edge's error
//    against the ideal tick grid (p50, p99, max in microseconds), and the
//    message's length against the ideal (percent). The ideal comes from the
//    bench's own model of the keying: the call at which each edge falls,
//    worked out from the patterns and the element lengths by hand, and ten
//    keyer calls in every eleven timer periods from the first key-down,
//    which is the first call after a slow tick;
//  - meanwhile the main loop's worst key-to-screen delay: a key handed to
//    the keyer under the timer lock, the cells written and presented (ms);
//  - idle: nothing queued for 10 s, the timer thread's wake-ups and CPU a
//    second;
//  - sending "PARIS " for 20 s: the wake-ups and CPU a second of the timer
//    and the line writer threads (from /proc: context switches, CPU time);
//  - under load: the same message while a spinning thread runs on every
//    core (the bench starts them itself): the shortest element and the
//    shortest gap against their lengths (the keyer calls of the Morse
//    timing, slow ticks left out: never below 0), and each edge's error
//    against its tick's due time (the delay the writer carries included),
//    p50/p99/max.
// The edge times are taken where the register reaches the port, on the line
// writer's thread, so the hand-off is part of the figure.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/ports.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"

namespace cp = console::platform;

namespace {

constexpr uint16_t kCom1 = 0x3F8 + 4;

// A present that reads every cell, as the terminal's renderer does.
unsigned cellSum = 0;
void ReadCells() {
  unsigned s = 0;
  for (const cp::Cell& c : cp::screen.cells) s += c.ch;
  cellSum = s;
}
bool NoKey(int, uint16_t*) { return false; }
void Nothing() {}
constexpr cp::Backend kBenchBackend{"bench", ReadCells, NoKey, Nothing};

void SetUpKeyer(int wpm) {
  cp::PlatformSettings s;
  s.serial[0].kind = cp::DeviceKind::Record;
  cp::ApplySettings(s);
  cp::BindBackend(&kBenchBackend);
  korvant::ResetKeyerSettings();
  korvant::UseKeyingPort(kCom1);
  korvant::SetKeyerSpeed(wpm);
  {
    cp::TimerGuard guard;
    korvant::keyingState.modeIndex = 2;  // CW
    korvant::keyingState.sidetoneHz = 0;
  }
  cp::ClearRecordedLines();
}

// Element lengths in keyer calls, worked out by hand: dot 200 div wpm, dash
// 600 div wpm, element gap 140 / wpm rounded, character gap = dash.
struct Lengths {
  int dot, dash, gap, characterGap;
};
Lengths LengthsAt(int wpm) { return wpm == 22 ? Lengths{9, 27, 6, 27} : Lengths{5, 15, 4, 15}; }

// The keyer call (counted from the first key-down) of every key edge of
// "PARIS " repeated: an element keys down on its first call and up on its
// last (length + 1 calls); then the element gap (gap + 1 calls), or after
// the last element the character gap (+ 1) and the finish (1); a space is
// gap + 1 calls and its finish.
std::vector<int64_t> IdealEdgeCalls(const std::string& text, Lengths l) {
  auto pattern = [](char ch) -> std::string {
    switch (ch) {
      case 'P': return ".--.";
      case 'A': return ".-";
      case 'R': return ".-.";
      case 'I': return "..";
      case 'S': return "...";
      default: return "";
    }
  };
  std::vector<int64_t> edges;
  int64_t c = 0;
  for (char ch : text) {
    if (ch == ' ') {
      c += l.gap + 2;
      continue;
    }
    std::string p = pattern(ch);
    for (size_t i = 0; i < p.size(); ++i) {
      int length = p[i] == '.' ? l.dot : l.dash;
      edges.push_back(c);
      edges.push_back(c + length);
      c += length + 1;
      c += i + 1 < p.size() ? l.gap + 1 : l.characterGap + 2;
    }
  }
  return edges;
}

// Timer periods from the first call after a slow tick to keyer call j: the
// eleventh tick of every eleven is the slow one.
int64_t PeriodsToCall(int64_t j) { return j + j / 10; }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

void BM_KeyingParis(benchmark::State& state) {
  int wpm = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SetUpKeyer(wpm);
    korvant::InstallTicks();
    std::string text;
    for (int i = 0; i < wpm / 2; ++i) text += "PARIS ";  // about 30 s
    korvant::QueueText(text);
    double worstMs = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!korvant::TransmitBufferEmpty() && std::chrono::steady_clock::now() < give_up) {
      // One key of the main loop: handed over, drawn, presented.
      auto t0 = std::chrono::steady_clock::now();
      korvant::AddPendingInsert('K');
      korvant::ClearPendingInsert();
      for (int x = 0; x < 14; ++x) cp::CellAt(8 + x, 10).ch = 'K';
      cp::Present();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      worstMs = std::max(worstMs, ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last key-up reaches the port
    korvant::RemoveTicks();
    std::vector<cp::LineEvent> edges;
    bool key = false;
    for (const cp::LineEvent& e : cp::RecordedLines()) {
      if (e.release || e.key == key) continue;
      key = e.key;
      edges.push_back(e);
    }
    if (edges.size() < 2) {
      state.SkipWithError("nothing keyed");
      return;
    }
    std::vector<int64_t> ideal = IdealEdgeCalls(text, LengthsAt(wpm));
    if (edges.size() != ideal.size()) {
      state.SkipWithError("the key line has not the edges of the text");
      return;
    }
    // The period exactly: 5957 / 1 193 182 s.
    const double periodUs = static_cast<double>(cp::kFastDivisor) * 1e6 / cp::kTimerInputHz;
    std::vector<double> errors;
    for (size_t i = 0; i < edges.size(); ++i) {
      double idealUs = static_cast<double>(PeriodsToCall(ideal[i])) * periodUs;
      double measured = (edges[i].ms - edges[0].ms) * 1000.0;
      errors.push_back(std::abs(measured - idealUs));
    }
    double idealUs = static_cast<double>(PeriodsToCall(ideal.back())) * periodUs;
    double measuredUs = (edges.back().ms - edges[0].ms) * 1000.0;
    state.counters["edges"] = static_cast<double>(edges.size());
    state.counters["edge_err_p50_us"] = Percentile(errors, 0.50);
    state.counters["edge_err_p99_us"] = Percentile(errors, 0.99);
    state.counters["edge_err_max_us"] = *std::max_element(errors.begin(), errors.end());
    state.counters["duration_s"] = measuredUs / 1e6;
    state.counters["duration_err_pct"] = 100.0 * (measuredUs - idealUs) / idealUs;
    state.counters["key_to_screen_max_ms"] = worstMs;
    state.counters["realtime"] = cp::CurrentTimerStats().realtime ? 1 : 0;
  }
}
BENCHMARK(BM_KeyingParis)->Arg(22)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_KeyerIdle(benchmark::State& state) {
  for (auto _ : state) {
    SetUpKeyer(22);
    korvant::InstallTicks();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settles into idle
    cp::TimerStats before = cp::CurrentTimerStats();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    korvant::RemoveTicks();
    cp::TimerStats after = cp::CurrentTimerStats();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["wakeups_per_s"] = static_cast<double>(after.wakeups - before.wakeups) / seconds;
    state.counters["cpu_percent"] =
        100.0 * static_cast<double>(after.threadCpuNs - before.threadCpuNs) / (seconds * 1e9);
  }
}
BENCHMARK(BM_KeyerIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- sending: the threads' wake-ups and CPU

struct ThreadFigures {
  long switches = 0;  // voluntary and involuntary context switches
  int64_t cpuNs = 0;
};

// This process's threads by name, from /proc.
std::map<std::string, ThreadFigures> SampleThreads() {
  std::map<std::string, ThreadFigures> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::ifstream status(dir + "/status");
    std::string line, name;
    ThreadFigures f;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) f.switches += std::atol(line.c_str() + 24);
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) f.switches += std::atol(line.c_str() + 27);
    }
    std::ifstream sched(dir + "/sched");
    while (std::getline(sched, line))
      if (line.rfind("se.sum_exec_runtime", 0) == 0)
        f.cpuNs = static_cast<int64_t>(std::atof(line.c_str() + line.find(':') + 1) * 1e6);
    out[name] = f;
  }
  closedir(d);
  return out;
}

void BM_SendingWakeupsAndCpu(benchmark::State& state) {
  for (auto _ : state) {
    SetUpKeyer(22);
    korvant::InstallTicks();
    std::string text;
    for (int i = 0; i < 12; ++i) text += "PARIS ";
    korvant::QueueText(text);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto before = SampleThreads();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    auto after = SampleThreads();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool stillSending = !korvant::TransmitBufferEmpty();
    korvant::RemoveTicks();
    if (!stillSending) {
      state.SkipWithError("the message ended before the measurement did");
      return;
    }
    for (const char* name : {"timer", "keyer-lines"}) {
      if (!after.count(name) || !before.count(name)) continue;
      state.counters[std::string("wakeups_per_s_") + name] =
          static_cast<double>(after[name].switches - before[name].switches) / seconds;
      state.counters[std::string("cpu_percent_") + name] =
          100.0 * static_cast<double>(after[name].cpuNs - before[name].cpuNs) / 1e9 / seconds;
    }
  }
}
BENCHMARK(BM_SendingWakeupsAndCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- under load on every core

struct Spinners {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  explicit Spinners(unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      threads.emplace_back([this] {
        volatile uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~Spinners() {
    stop.store(true);
    for (std::thread& t : threads) t.join();
  }
};

void BM_KeyingUnderLoad(benchmark::State& state) {
  int wpm = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SetUpKeyer(wpm);
    std::string text;
    for (int i = 0; i < wpm * 2 / 3; ++i) text += "PARIS ";  // about 40 s
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<cp::LineEvent> edges;
    {
      Spinners load(cores);
      korvant::InstallTicks();
      korvant::QueueText(text);
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
      while (!korvant::TransmitBufferEmpty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      korvant::RemoveTicks();
    }
    bool key = false;
    for (const cp::LineEvent& e : cp::RecordedLines()) {
      if (e.release || e.key == key) continue;
      key = e.key;
      edges.push_back(e);
    }
    std::vector<int64_t> ideal = IdealEdgeCalls(text, LengthsAt(wpm));
    if (edges.size() != ideal.size()) {
      state.SkipWithError("the key line has not the edges of the text");
      return;
    }
    const double periodUs = static_cast<double>(cp::kFastDivisor) * 1e6 / cp::kTimerInputHz;
    double shortestElementUs = 1e18, shortestGapUs = 1e18;
    std::vector<double> errors;
    for (size_t i = 0; i < edges.size(); ++i) {
      if (edges[i].dueMs > 0) errors.push_back(std::abs(edges[i].ms - edges[i].dueMs) * 1000.0);
      if (i + 1 == edges.size()) break;
      double lengthUs = static_cast<double>(ideal[i + 1] - ideal[i]) * periodUs;
      double measuredUs = (edges[i + 1].ms - edges[i].ms) * 1000.0;
      double& shortest = i % 2 == 0 ? shortestElementUs : shortestGapUs;
      shortest = std::min(shortest, measuredUs - lengthUs);
    }
    state.counters["cores_loaded"] = cores;
    state.counters["edges"] = static_cast<double>(edges.size());
    state.counters["shortest_element_minus_length_us"] = shortestElementUs;
    state.counters["shortest_gap_minus_length_us"] = shortestGapUs;
    if (!errors.empty()) {
      state.counters["edge_err_p50_us"] = Percentile(errors, 0.50);
      state.counters["edge_err_p99_us"] = Percentile(errors, 0.99);
      state.counters["edge_err_max_us"] = *std::max_element(errors.begin(), errors.end());
    }
    state.counters["realtime"] = cp::CurrentTimerStats().realtime ? 1 : 0;
  }
}
BENCHMARK(BM_KeyingUnderLoad)->Arg(22)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
