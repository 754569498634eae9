// Several stations over a broker on loopback (mosquitto started here on a
// free port, stopped by its pid): how long a QSO logged on one station takes
// to be in another's mirror file (p50/p99 over single QSOs), and how long a
// station joining a contest of 16 000 QSOs takes until its mirror is whole.
// The other station is a forked child with its own link; the two talk over
// a pipe only to say "log the next one". Measured, never judged.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/directories.h"
#include "console/platform/mqtt.h"
#include "korvant/engine/network/network.h"
#include "tests/hamlib_daemon.h"

namespace {

namespace cp = console::platform;
using Clock = std::chrono::steady_clock;
using korvant::QsoRecord;

bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A scratch directory as the current directory, and the broker in it.
struct Site {
  std::string dir, before;
  pid_t broker = -1;
  int port = 0;
  Site() {
    char tmpl[] = "/tmp/korvant-netbench-XXXXXX";
    dir = mkdtemp(tmpl);
    char cwd[4096];
    before = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (chdir(dir.c_str()) != 0) std::abort();
    port = testsupport::FreePort();
    FILE* f = std::fopen("broker.conf", "w");
    std::fprintf(f, "listener %d 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 0\n"
                    "log_dest none\n", port);
    std::fclose(f);
    broker = fork();
    if (broker == 0) {
      execlp("mosquitto", "mosquitto", "-c", "broker.conf", static_cast<char*>(nullptr));
      _exit(127);
    }
    WaitUntil([&] { return testsupport::Listening(port); });
  }
  ~Site() {
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    if (chdir(before.c_str()) != 0) return;
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) return;
  }
};

QsoRecord Record(int number) {
  QsoRecord r;
  korvant::SetText(r.number, korvant::NumberText(number));
  korvant::SetText(r.date, "060626");
  korvant::SetText(r.time, "1200");
  korvant::SetText(r.call, "QX" + std::to_string(number));
  korvant::SetText(r.rstSent, "59 ");
  korvant::SetText(r.rstRcvd, "59 ");
  korvant::SetText(r.serialRcvd, "001");
  korvant::SetText(r.mode, "SSB");
  korvant::SetText(r.locator, "JO62QM");
  r.points = 300;
  return r;
}

// The other station's logs; the latency run logs on 144 MHz.
std::vector<QsoRecord> ownLog;
std::vector<QsoRecord> otherBands;  // the same records on each band but 144
std::vector<QsoRecord> OwnLog(int band) { return band == 2 ? ownLog : otherBands; }
bool Publish(std::string_view t, std::string_view p, bool retain) { return cp::PublishMqtt(t, p, retain); }

void Join(const std::string& station, int port) {
  korvant::NetworkLink link;
  link.publish = Publish;
  link.ownLog = OwnLog;
  std::string error;
  if (!korvant::StartNetworkEngine(station, "BENCH", link, error)) std::abort();
  cp::MqttLinkSetting s;
  s.host = "127.0.0.1";
  s.port = port;
  s.clientId = station;
  s.willTopic = korvant::PresenceTopic(station, "BENCH");
  s.willPayload = korvant::OfflineText(station);
  cp::SubscribeMqtt(korvant::ContestFilter("BENCH"));
  if (!cp::StartMqtt(s, error)) std::abort();
}

// The engine's share of the key wait; the number of own QSOs echoed back.
int Service() {
  int own = 0;
  for (const cp::MqttEvent& e : cp::TakeMqttEvents()) {
    if (e.kind == cp::MqttEventKind::Connected && e.code == 0) korvant::NetworkConnected();
    if (e.kind == cp::MqttEventKind::Disconnected) korvant::NetworkDisconnected(cp::MqttReasonText(e.code));
    if (e.kind == cp::MqttEventKind::Message &&
        korvant::HandleNetworkMessage(e.topic, e.payload) == korvant::Received::Own &&
        e.topic.find("/qso/") != std::string::npos)
      ++own;
  }
  korvant::FlushMirrors();
  return own;
}

off_t FileSize(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? st.st_size : 0;
}

// STN2 in a child: joins with `initial` QSOs on each of the eight bands
// (a band holds at most 2000), then logs one more for every
// byte read from `go`, until the pipe closes (`mine`: the parent's end).
pid_t StartOther(int port, int initial, int go, int mine) {
  pid_t child = fork();
  if (child != 0) return child;
  close(mine);  // else the pipe never ends
  for (int n = 1; n <= initial; ++n) ownLog.push_back(Record(n));
  otherBands = ownLog;
  Join("STN2", port);
  int echoed = 0;
  WaitUntil([&] {
    echoed += Service();
    return echoed >= initial * korvant::kBandCount && korvant::network.connected;
  });
  char c;
  while (read(go, &c, 1) == 1) {
    ownLog.push_back(Record(static_cast<int>(ownLog.size()) + 1));
    korvant::PublishQso(2, ownLog.back());
    Service();
  }
  cp::StopMqtt();
  _exit(0);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_QsoToOthersMirror(benchmark::State& state) {
  Site site;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t other = StartOther(site.port, 0, fds[0], fds[1]);
  close(fds[0]);
  Join("STN1", site.port);
  WaitUntil([] {
    Service();
    return korvant::network.connected;
  });
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    ++n;
    auto t0 = Clock::now();
    if (write(fds[1], "q", 1) != 1) std::abort();
    bool ok = WaitUntil([&] {
      Service();
      return FileSize("BENCH.NET/STN2/BENCH.144") == static_cast<off_t>(n) * 58;
    });
    if (!ok) state.SkipWithError("a QSO never reached the mirror");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    state.SetIterationTime(ms.back() / 1000);
  }
  close(fds[1]);
  waitpid(other, nullptr, 0);
  cp::StopMqtt();
  korvant::ResetNetwork();
  state.counters["p50_ms"] = Percentile(ms, 0.50);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_QsoToOthersMirror)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JoinContestOf16000(benchmark::State& state) {
  constexpr int kPerBand = 2000, kQsos = kPerBand * korvant::kBandCount;  // 16 000
  std::vector<double> joins;
  for (auto _ : state) {
    state.PauseTiming();
    Site site;
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t other = StartOther(site.port, kPerBand, fds[0], fds[1]);
    close(fds[0]);
    // The other's whole log is retained once its echo was whole; wait for
    // it by a fresh count of the retained QSOs.
    std::string count = "mosquitto_sub -h 127.0.0.1 -p " + std::to_string(site.port) +
                        " -t 'korvant/STN2/BENCH/qso/#' --retained-only -F %t -C " + std::to_string(kQsos) +
                        " -W 60 >/dev/null";
    if (std::system(count.c_str()) != 0) state.SkipWithError("the broker never held the 16 000");
    state.ResumeTiming();
    auto t0 = Clock::now();
    Join("STN1", site.port);
    bool ok = WaitUntil([&] {
      Service();
      for (int b = 1; b <= korvant::kBandCount; ++b)
        if (FileSize(korvant::MirrorFileName("STN2", b).c_str()) != static_cast<off_t>(kPerBand) * 58) return false;
      return true;
    });
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    state.PauseTiming();
    if (!ok) state.SkipWithError("the mirror never became whole");
    joins.push_back(ms);
    close(fds[1]);
    waitpid(other, nullptr, 0);
    cp::StopMqtt();
    korvant::ResetNetwork();
    state.ResumeTiming();
  }
  state.counters["join_median_ms"] = Percentile(joins, 0.5);
  state.counters["join_max_ms"] = *std::max_element(joins.begin(), joins.end());
}
BENCHMARK(BM_JoinContestOf16000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
