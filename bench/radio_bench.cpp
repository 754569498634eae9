// What the main loop pays for the rotator and the radio: the calls it makes
// between two keys (requests, results, messages), timed on the main thread
// while the device thread works against rotctld and rigctld, and while it
// hangs in a Hamlib call on a daemon that accepts but never answers (its
// 1-second timeout). The calls must not wait for the device thread.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/backend.h"
#include "console/platform/radio.h"
#include "korvant/engine/radio/radio.h"
#include "tests/hamlib_daemon.h"

namespace {

namespace cp = console::platform;

// A TCP port that takes connections and never says a word.
struct SilentListener {
  int fd = -1;
  int port = 0;
  SilentListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = testsupport::Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 8);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd); }
};

cp::DeviceLinkSetting Daemon(int port, int model) {
  cp::DeviceLinkSetting s;
  s.kind = cp::LinkKind::Daemon;
  s.model = model;
  s.path = "127.0.0.1:" + std::to_string(port);
  return s;
}

// The main loop's calls for 3 seconds, each round timed.
void MainLoopCalls(benchmark::State& state, const cp::DeviceLinkSetting& rotator, const cp::RadioSetting& radio) {
  cp::BindBackend(nullptr);  // the device thread runs (headless would poll by hand)
  korvant::StartRadioControl(rotator, radio);
  std::vector<double> rounds;
  size_t reports = 0;
  for (auto _ : state) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int turn = 0;
    while (std::chrono::steady_clock::now() < end) {
      auto t0 = std::chrono::steady_clock::now();
      if (++turn % 500 == 0) korvant::TurnAntenna(turn % 360);
      benchmark::DoNotOptimize(korvant::AntennaBearing());
      benchmark::DoNotOptimize(korvant::AntennaTarget());
      benchmark::DoNotOptimize(korvant::RadioFrequency());
      benchmark::DoNotOptimize(korvant::RadioMode());
      benchmark::DoNotOptimize(korvant::RadioReadings());
      reports += korvant::TakeRadioMessages().size();
      rounds.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  auto stop = std::chrono::steady_clock::now();
  korvant::StopRadioControl();  // as at exit: waits for a Hamlib call in progress
  auto stopped = std::chrono::steady_clock::now();
  state.counters["stop_ms"] = std::chrono::duration<double, std::milli>(stopped - stop).count();
  korvant::StartRadioControl({}, {});
  std::sort(rounds.begin(), rounds.end());
  state.counters["rounds"] = static_cast<double>(rounds.size());
  state.counters["reports"] = static_cast<double>(reports);  // lost devices, refusals
  state.counters["p50_us"] = rounds[rounds.size() / 2];
  state.counters["p99_us"] = rounds[rounds.size() * 99 / 100];
  state.counters["max_us"] = rounds.back();
}

void BM_MainLoopCallsWithDaemons(benchmark::State& state) {
  if (!testsupport::HaveHamlibDaemons()) {
    state.SkipWithError("rotctld / rigctld are not installed (libhamlib-utils)");
    return;
  }
  int rotPort = testsupport::FreePort(), rigPort = testsupport::FreePort();
  testsupport::HamlibDaemon rotd("rotctld", rotPort), rigd("rigctld", rigPort);
  cp::RadioSetting radio;
  static_cast<cp::DeviceLinkSetting&>(radio) = Daemon(rigPort, cp::kRigctldModel);
  MainLoopCalls(state, Daemon(rotPort, cp::kRotctldModel), radio);
}
BENCHMARK(BM_MainLoopCallsWithDaemons)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainLoopCallsWithHungDaemons(benchmark::State& state) {
  SilentListener rotd, rigd;
  cp::RadioSetting radio;
  static_cast<cp::DeviceLinkSetting&>(radio) = Daemon(rigd.port, cp::kRigctldModel);
  MainLoopCalls(state, Daemon(rotd.port, cp::kRotctldModel), radio);
}
BENCHMARK(BM_MainLoopCallsWithHungDaemons)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
