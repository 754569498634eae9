// The logger with a full band of 2000 QSOs: start-up to the entry loop and
// the work of one more QSO (headless), then the real program on a
// pseudo-terminal: the bytes it writes while one QSO is typed and logged,
// its resident memory, and its key-to-screen delay, alone and with the radio
// polled and the antenna turning (rotctld and rigctld on localhost).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/headless.h"
#include "console/platform/settings.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/editfield.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/app/startup.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/ticks.h"
#include "tests/hamlib_daemon.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace files = console::platform::files;
using namespace korvant;

constexpr int kQsos = 2000;
constexpr const char* kPar = "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n";

std::string CallOf(int k) {
  std::string call = "Q";
  call += static_cast<char>('A' + k % 26);
  call += std::to_string(k);
  return call;
}

// BENCH.PAR and a BENCH.144 of n QSOs in the current directory.
void MakeContest(int n) {
  files::Replace("BENCH.PAR", kPar);
  files::Replace("DEVICES.CFG", "SOUND = off\n");
  std::string log;
  for (int i = 1; i <= n; ++i) {
    QsoRecord r{};
    SetText(r.number, NumberText(i));
    SetText(r.date, "060626");
    SetText(r.time, "1200");
    SetText(r.call, CallOf(i));
    SetText(r.rstSent, "59 ");
    SetText(r.rstRcvd, "59 ");
    SetText(r.serialRcvd, PadSerial(std::to_string(i % 1000)));
    SetText(r.mode, i % 3 ? "SSB" : "CW ");
    SetText(r.locator, std::string("JO") + static_cast<char>('0' + i % 10) + static_cast<char>('0' + i / 10 % 10) + "AA");
    r.points = static_cast<int16_t>(100 + i % 700);
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  files::Replace("BENCH.144", log);
}

struct Scratch {
  testsupport::ScratchDir dir;
  explicit Scratch(int qsos) {
    MakeContest(qsos);
    console::platform::ApplySettings(console::platform::PlatformSettings{});
    console::platform::headless::Start();
  }
};

void FreshRun() {
  console::ResetDialogStack();
  contest = ContestParameters{};
  entry = EntryState{};
  ResetStatistics();
  logWindow.entryRow = 1;
  CreateRecordTable();
}

void BM_StartupWith2000Qsos(benchmark::State& state) {
  Scratch scratch(kQsos);
  for (auto _ : state) {
    FreshRun();
    StartContest("BENCH");
    RemoveTicks();
  }
  if (qsoTable.newNumber != kQsos + 1) state.SkipWithError("the log did not load");
}
BENCHMARK(BM_StartupWith2000Qsos)->Unit(benchmark::kMillisecond);

// QSO 2000 typed on a band of 1999: the duplicate check of its call and
// CompleteQso with its synced positioned write, or the check alone.
void DupeCheckAtQso2000(benchmark::State& state, bool complete) {
  Scratch scratch(kQsos - 1);
  FreshRun();
  StartContest("BENCH");
  RemoveTicks();
  entry.editorsEnabled = true;
  for (auto _ : state) {
    QsoRecord& r = Qso(kQsos);
    SetText(r.call, "OK1NEW");
    SetText(r.serialRcvd, "123");
    SetText(r.locator, "JO62QM");
    entry.dupeFlag = DuplicateCheck("OK1NEW", true);
    if (complete) {
      CompleteQso();
      qsoTable.newNumber = qsoTable.currentNumber = kQsos;
      logWindow.entryRow = 8;
    }
  }
}
void BM_DuplicateCheckAtQso2000(benchmark::State& state) { DupeCheckAtQso2000(state, false); }
void BM_DuplicateCheckAndCompleteQsoAtQso2000(benchmark::State& state) { DupeCheckAtQso2000(state, true); }
BENCHMARK(BM_DuplicateCheckAtQso2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DuplicateCheckAndCompleteQsoAtQso2000)->Unit(benchmark::kMicrosecond);

// ---- the real program on a pseudo-terminal

struct Child {
  pid_t pid = -1;
  int master = -1;
};

// Reads what the program writes until it has been quiet for quietMs (at
// most maxMs); returns the byte count.
size_t Drain(int fd, int quietMs, int maxMs) {
  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, quietMs);
    if (n <= 0) break;
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs)) break;
  }
  return total;
}

void Type(int fd, std::string_view keys) {
  for (char c : keys) {
    if (write(fd, &c, 1) != 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string KorvantPath() {
  fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "korvant" / "korvant").string();
}

Child StartKorvant(const std::string& path) {
  Child c;
  winsize size{25, 80, 0, 0};
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(path.c_str(), "korvant", "BENCH", static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

void StopKorvant(Child& c) {
  Type(c.master, "\x1bx");
  Drain(c.master, 200, 2000);
  Type(c.master, "y");
  for (int i = 0; i < 50; ++i) {
    Drain(c.master, 100, 200);
    if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
      close(c.master);
      return;
    }
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  close(c.master);
}

// One QSO typed and logged, field by field with Enter, as an operator
// types it: the bytes the terminal receives meanwhile. The clock writes a
// few bytes a second on its own; they are measured over a quiet second and
// reported apart.
void BM_TerminalBytesOneQso(benchmark::State& state) {
  std::string path = KorvantPath();
  for (auto _ : state) {
    Scratch scratch(kQsos - 1);
    Child c = StartKorvant(path);
    if (c.pid < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    Drain(c.master, 500, 10000);
    size_t idle = Drain(c.master, 1100, 1000);
    auto t0 = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (std::string_view field : {"DL1ABC\r", "\r", "\r", "5\r", "JO62QM"}) {
      Type(c.master, field);
      bytes += Drain(c.master, 150, 3000);
    }
    // The Enter that logs: score, time, the log window scrolled, statistics.
    Type(c.master, "\r");
    size_t logging = Drain(c.master, 150, 3000);
    bytes += logging;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["logging_bytes"] = static_cast<double>(logging);
    state.counters["clock_bytes_per_s"] = static_cast<double>(idle);
    state.counters["typing_s"] = seconds;
    state.counters["resident_kB"] = static_cast<double>(ResidentKb(c.pid));
    StopKorvant(c);
    if (files::Size("BENCH.144") != uint64_t{kQsos} * 58) state.SkipWithError("QSO 2000 was not logged");
  }
}
BENCHMARK(BM_TerminalBytesOneQso)->Iterations(1)->Unit(benchmark::kMillisecond);

// The real program with the 2000-QSO log: the time from its start until
// its first screen is complete (the last byte before a pause shorter than
// the clock's first write), and its resident memory idling in the entry
// loop.
void BM_RealStartAndMemory2000Qsos(benchmark::State& state) {
  std::string path = KorvantPath();
  for (auto _ : state) {
    Scratch scratch(kQsos);
    auto t0 = std::chrono::steady_clock::now();
    Child c = StartKorvant(path);
    auto last = t0;
    char buf[4096];
    for (;;) {
      pollfd p{c.master, POLLIN, 0};
      if (poll(&p, 1, 150) <= 0 || read(c.master, buf, sizeof buf) <= 0) break;
      last = std::chrono::steady_clock::now();
    }
    state.counters["startup_ms"] = std::chrono::duration<double, std::milli>(last - t0).count();
    Drain(c.master, 300, 3000);
    state.counters["resident_kB"] = static_cast<double>(ResidentKb(c.pid));
    StopKorvant(c);
  }
}
BENCHMARK(BM_RealStartAndMemory2000Qsos)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the rotator and the radio

// Key-to-screen delay of the real program on a pseudo-terminal: a letter
// written to the terminal until its echo arrives, letter and Backspace in
// turn. With `devices` rotctld and rigctld (dummy models) run on localhost,
// the radio is polled meanwhile and the antenna turns (ROT180 first: the
// dummy turns at 6 degrees a second, for the whole run).
void KeyToScreen(benchmark::State& state, bool devices) {
  constexpr size_t kKeys = 1000;
  std::string path = KorvantPath();
  for (auto _ : state) {
    Scratch scratch(kQsos - 1);
    std::unique_ptr<testsupport::HamlibDaemon> rotd, rigd;
    if (devices) {
      if (!testsupport::HaveHamlibDaemons()) {
        state.SkipWithError("rotctld / rigctld are not installed (libhamlib-utils)");
        return;
      }
      int rotPort = testsupport::FreePort(), rigPort = testsupport::FreePort();
      rotd = std::make_unique<testsupport::HamlibDaemon>("rotctld", rotPort);
      rigd = std::make_unique<testsupport::HamlibDaemon>("rigctld", rigPort);
      files::Replace("DEVICES.CFG", "SOUND = off\nROTATOR = rotctld:127.0.0.1:" + std::to_string(rotPort) +
                                        "\nRADIO = rigctld:127.0.0.1:" + std::to_string(rigPort) + "\n");
    }
    Child c = StartKorvant(path);
    Drain(c.master, 500, 10000);
    if (devices) {
      Type(c.master, "ROT180\r");
      Drain(c.master, 300, 2000);
    }
    std::vector<double> delays;
    char buf[4096];
    for (size_t i = 0; i < kKeys; ++i) {
      char key = i % 2 ? '\b' : static_cast<char>('A' + i / 2 % 26);
      auto t0 = std::chrono::steady_clock::now();
      if (write(c.master, &key, 1) != 1) break;
      bool seen = false;
      while (!seen) {
        pollfd p{c.master, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        ssize_t got = read(c.master, buf, sizeof buf);
        if (got <= 0) break;
        // a Backspace's echo is the blank in the letter's place
        seen = std::string_view(buf, static_cast<size_t>(got)).find(key == '\b' ? ' ' : key) != std::string_view::npos;
      }
      if (!seen) break;
      delays.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      Drain(c.master, 2, 50);
    }
    StopKorvant(c);
    if (delays.size() < kKeys) {
      state.SkipWithError("a key did not reach the screen");
      return;
    }
    std::sort(delays.begin(), delays.end());
    state.counters["p50_us"] = delays[delays.size() / 2];
    state.counters["p99_us"] = delays[delays.size() * 99 / 100];
    state.counters["max_us"] = delays.back();
  }
}
void BM_KeyToScreen(benchmark::State& state) { KeyToScreen(state, false); }
void BM_KeyToScreenWhileRadioPolledAndAntennaTurns(benchmark::State& state) { KeyToScreen(state, true); }
BENCHMARK(BM_KeyToScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToScreenWhileRadioPolledAndAntennaTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
