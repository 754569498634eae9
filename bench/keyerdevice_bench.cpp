// Esc to the stop command on each external keyer: a message goes out, Esc
// (StopSending on the main thread) is pressed once the keyer has it, and
// the time from Esc to the device call that stops it returning is taken
// (cwdaemon's abort datagram, the WinKeyer's clear buffer, the radio's
// stop-morse through rigctld), with what Esc costs the main thread itself.
// The keyers: cwdaemon with its null device, rigctld's dummy radio, and a
// WinKeyer stand-in on a pty that answers host open and swallows the rest.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/backend.h"
#include "korvant/engine/keyer/device.h"
#include "korvant/engine/keyer/devicechoice.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"
#include "tests/hamlib_daemon.h"
#include "tests/korvant/keyer_daemons.h"

namespace {

namespace cp = console::platform;
namespace ts = testsupport;

// Reports that no key is waiting and leaves the output argument unwritten, so a caller may read it
// only after a true result.
bool NoKey(int, uint16_t*) { return false; }
void Nothing() {}
constexpr cp::Backend kThreaded{"threaded", Nothing, NoKey, Nothing};

// The constructor opens the pty and starts a thread that reads the master end; path is the slave's
// name, which the keyer settings are given. If openpty fails, path stays empty and master stays
// -1, which poll ignores, so the thread just idles until the destructor.
struct PtyKeyer {
  int master = -1, slave = -1;
  std::string path;
  std::atomic<bool> running{true};
  std::thread thread;
  PtyKeyer() {
    char name[64] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    thread = std::thread([this] {
      std::string in;
      while (running) {
        pollfd p{master, POLLIN, 0};
        // The 5 ms timeout lets the loop look at running again when no bytes come, which bounds
        // how long the destructor waits in join.
        if (poll(&p, 1, 5) != 1) continue;
        char b[64];
        ssize_t n = read(master, b, sizeof b);
        for (ssize_t i = 0; i < n; ++i) {
          in.push_back(b[i]);
          // Looks at the last two bytes of everything received, not of one read, so a 0 that ends
          // one read and a 2 that starts the next still match.
          if (in.size() >= 2 && in[in.size() - 2] == 0 && in.back() == 2) {
            char version = 23;
            (void)!write(master, &version, 1);
          }
        }
      }
    });
  }
  ~PtyKeyer() {
    // The flag must be cleared before join or the thread never ends, and the descriptors are
    // closed only after it, since the thread polls and reads master.
    running = false;
    thread.join();
    close(master);
    close(slave);
  }
};

// Tests the condition before the deadline, so it is tried at least once even with ms at 0. The 500
// microsecond sleep does not blur the stop times, which come from the keyer's own timestamps.
bool WaitUntil(const std::function<bool()>& f, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void EscToStop(benchmark::State& state, const cp::PlatformSettings& s) {
  cp::BindBackend(&kThreaded);
  // Taken before the settings are applied, so that an opening caused by them shows as a higher
  // generation.
  uint32_t generation = korvant::KeyerDeviceGeneration();
  korvant::SetKeyerSpeed(30);
  korvant::UseKeyerSettings(s);
  korvant::InstallTicks();
  if (!WaitUntil([&] { return korvant::KeyerDeviceGeneration() > generation && !korvant::KeyerDeviceAway(); },
                 10000)) {
    state.SkipWithError("the keyer did not open");
    korvant::RemoveTicks();
    return;
  }
  std::vector<double> toStop, onMain;
  for (auto _ : state) {
    for (int round = 0; round < 50; ++round) {
      korvant::QueueText("CQ TEST CQ TEST");
      std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the text is out
      // Must be read before StopSending: a stop sent quickly would otherwise already be in it, and
      // the wait below would see no change.
      int64_t before = korvant::LastKeyerStop().sentNs;
      auto t0 = std::chrono::steady_clock::now();
      korvant::StopSending();
      onMain.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      // A round without a stop within 2 s adds nothing to toStop but has already added to onMain,
      // so the two may differ in size.
      if (!WaitUntil([&] { return korvant::LastKeyerStop().sentNs != before; }, 2000)) continue;
      korvant::KeyerStopTimes t = korvant::LastKeyerStop();
      toStop.push_back(static_cast<double>(t.sentNs - t.postedNs) / 1000.0);
    }
  }
  korvant::UseKeyingDevice(nullptr, "", false, false);
  korvant::RemoveTicks();
  // The percentile indexes and back() below need at least one element; onMain then has one too, as
  // it is filled first in each round.
  if (toStop.empty()) {
    state.SkipWithError("no stop measured");
    return;
  }
  std::sort(toStop.begin(), toStop.end());
  std::sort(onMain.begin(), onMain.end());
  state.counters["stops"] = static_cast<double>(toStop.size());
  state.counters["esc_to_stop_p50_us"] = toStop[toStop.size() / 2];
  // With all 50 stops the index is 50 * 99 / 100 = 49, the last element, so p99 equals the
  // maximum; the median is element 25.
  state.counters["esc_to_stop_p99_us"] = toStop[toStop.size() * 99 / 100];
  state.counters["esc_to_stop_max_us"] = toStop.back();
  state.counters["esc_main_p99_us"] = onMain[onMain.size() * 99 / 100];
}

void BM_EscToStopCwdaemon(benchmark::State& state) {
  if (!ts::HaveProgram("cwdaemon")) {
    state.SkipWithError("cwdaemon is not installed");
    return;
  }
  int port = ts::FreeUdpPort();
  ts::LoggedDaemon daemon(ts::CwdaemonArgs(port), "/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it binds its port
  cp::PlatformSettings s;
  s.keyer = {cp::KeyerKind::Cwdaemon, "127.0.0.1:" + std::to_string(port)};
  EscToStop(state, s);
}
// One iteration is enough because EscToStop makes its own 50 rounds. The reported time includes
// their sleeps; the counters hold the result.
BENCHMARK(BM_EscToStopCwdaemon)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EscToStopRadio(benchmark::State& state) {
  if (!ts::HaveHamlibDaemons()) {
    state.SkipWithError("rigctld is not installed");
    return;
  }
  int port = ts::FreePort();
  ts::HamlibDaemon rigd("rigctld", port);
  cp::PlatformSettings s;
  s.radio.kind = cp::LinkKind::Daemon;
  s.radio.model = cp::kRigctldModel;
  s.radio.path = "127.0.0.1:" + std::to_string(port);
  s.keyer.kind = cp::KeyerKind::Radio;
  EscToStop(state, s);
}
BENCHMARK(BM_EscToStopRadio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EscToStopWinkeyer(benchmark::State& state) {
  PtyKeyer keyer;
  cp::PlatformSettings s;
  s.keyer = {cp::KeyerKind::Winkeyer, keyer.path};
  EscToStop(state, s);
}
BENCHMARK(BM_EscToStopWinkeyer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
