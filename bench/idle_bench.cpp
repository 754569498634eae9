// The real logger idling in its entry loop on a pseudo-terminal, no devices:
// its resident memory (VmRSS and the smaps_rollup breakdown) with an empty
// log, a log of 2000 QSOs, and that log with a 9000-record database; and the
// wake-ups a second and the CPU of each of its threads while nothing happens,
// alone and with the radio polled (rigctld on localhost).
//
// KORVANT_PROGRAM names another korvant binary to measure (an older build,
// for a before-and-after figure); KORVANT_BENCH_MAPPINGS=N lists the N
// mappings with the most resident memory on stderr.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/files.h"
#include "korvant/data/dbline.h"
#include "korvant/data/qso.h"
#include "korvant/engine/calldb/calldb.h"
#include "tests/hamlib_daemon.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace files = console::platform::files;
using namespace korvant;

constexpr int kQsos = 2000;
constexpr const char* kPar = "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n";

// BENCH.PAR, a BENCH.144 of `qsos` QSOs and, when asked, a database of
// 9000 records in the current directory; no devices.
void MakeContest(int qsos, bool database) {
  // The log is the bytes of the QsoRecord structures end to end, so the measured program has to
  // share this layout. Each record starts zeroed, which keeps stray memory out of fields that are
  // not set here.
  files::Replace("BENCH.PAR", kPar);
  files::Replace("DEVICES.CFG", "SOUND = off\n");
  std::string log;
  for (int i = 1; i <= qsos; ++i) {
    QsoRecord r{};
    SetText(r.number, NumberText(i));
    SetText(r.date, "060626");
    SetText(r.time, "1200");
    SetText(r.call, "Q" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
    SetText(r.rstSent, "59 ");
    SetText(r.rstRcvd, "59 ");
    SetText(r.serialRcvd, PadSerial(std::to_string(i % 1000)));
    SetText(r.mode, i % 3 ? "SSB" : "CW ");
    // The two digits are the last two of i, reversed: QSO 123 gets JO32AA.
    SetText(r.locator, std::string("JO") + static_cast<char>('0' + i % 10) + static_cast<char>('0' + i / 10 % 10) + "AA");
    r.points = static_cast<int16_t>(100 + i % 700);
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  files::Replace("BENCH.144", log);
  if (!database) return;
  std::string db = "; bench\r\n";
  for (int i = 0; i < kMaxDbRecords; ++i)
    db += calldb::FormatDbLine("Q" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i),
                               "JO" + std::to_string(10 + i % 90) + "AA", static_cast<uint8_t>(1u << (i % 8)));
  files::Replace(kDatabaseFileName, db);
}

// An empty KORVANT_PROGRAM counts as unset. Otherwise the path is worked out from this program's
// own place: a bench in build/bench leads to build/korvant/korvant.
std::string KorvantPath() {
  if (const char* p = std::getenv("KORVANT_PROGRAM"); p && *p) return p;
  fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "korvant" / "korvant").string();
}

struct Child {
  pid_t pid = -1;
  int master = -1;
};

// Reads what the program writes until it has been quiet for quietMs (at
// most maxMs).
void Drain(int fd, int quietMs, int maxMs) {
  auto start = std::chrono::steady_clock::now();
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0 || read(fd, buf, sizeof buf) <= 0) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs)) break;
  }
}

// Keeps reading (the clock writes every second) for `ms`.
void Idle(int fd, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
    // The time left is cut to whole milliseconds and may come out as 0; waiting at least 1 ms
    // keeps the last fraction from turning into a busy loop.
    if (poll(&p, 1, std::max(1, left)) > 0 && read(fd, buf, sizeof buf) <= 0) break;
  }
}

// Sends single bytes 5 ms apart, so that they arrive as separate keystrokes and not as one burst.
// It gives up at the first failed write.
void Type(int fd, std::string_view keys) {
  for (char c : keys) {
    if (write(fd, &c, 1) != 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The program started in the current directory, its first screen drawn.
Child StartKorvant() {
  // Worked out before the fork, so that the child has little left to do but set TERM and start the
  // program.
  std::string path = KorvantPath();
  Child c;
  winsize size{25, 80, 0, 0};
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    execl(path.c_str(), "korvant", "BENCH", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the stdio buffers that the child inherited from the benchmark.
    _exit(127);
  }
  // The clock writes once a second, so half a second of quiet does occur once the first screen is
  // drawn; the cap is about 10 s.
  if (c.pid > 0) Drain(c.master, 500, 10000);
  return c;
}

// Asks the program to quit by keyboard, then keeps draining while it waits, because a program
// blocked on output could not exit. After 50 rounds it is killed. Both ways collect the child with
// waitpid, so no zombie remains, and close the terminal.
void StopKorvant(Child& c) {
  // The hex escape ends before the x, which is no hex digit, so this is two keys: Esc and x.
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

// "Name:   123 kB" lines of a /proc file, in kB.
std::map<std::string, long> KbFields(const std::string& file) {
  std::map<std::string, long> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || line.find(" kB") == std::string::npos) continue;
    out[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
  }
  return out;
}

// The mappings with the most resident memory, on stderr.
void ListMappings(pid_t pid, size_t count) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  struct Mapping {
    std::string name;
    long rss = 0, privateDirty = 0;
  };
  // Keyed by name, so the several segments of one library are added up, and so are all the
  // nameless mappings, under [anon].
  std::map<std::string, Mapping> byName;
  std::string line, current;
  while (std::getline(in, line)) {
    // The dash of the address range has to come before the first space. The hex digit alone is not
    // enough: a field line such as AnonHugePages also starts with one.
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, name;
      fields >> range >> perms >> offset >> dev >> inode;
      std::getline(fields, name);
      name.erase(0, name.find_first_not_of(' '));
      current = name.empty() ? "[anon]" : name;
      byName[current].name = current;
    } else if (line.rfind("Rss:", 0) == 0) {
      byName[current].rss += std::atol(line.c_str() + 4);
    } else if (line.rfind("Private_Dirty:", 0) == 0) {
      byName[current].privateDirty += std::atol(line.c_str() + 14);
    }
  }
  std::vector<Mapping> all;
  for (auto& [name, m] : byName) all.push_back(m);
  std::sort(all.begin(), all.end(), [](const Mapping& a, const Mapping& b) { return a.rss > b.rss; });
  for (size_t i = 0; i < std::min(count, all.size()); ++i)
    std::fprintf(stderr, "  %6ld kB rss %6ld kB private dirty  %s\n", all[i].rss, all[i].privateDirty,
                 all[i].name.c_str());
}

// Starts a fresh program in a fresh directory, lets it settle and reads its figures from /proc.
// That has to happen before StopKorvant, since the entries vanish once the process is collected.
// The counters are assigned, not summed, which fits the single iteration these benchmarks are
// registered with.
void Memory(benchmark::State& state, int qsos, bool database) {
  for (auto _ : state) {
    testsupport::ScratchDir dir;
    MakeContest(qsos, database);
    Child c = StartKorvant();
    if (c.pid < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    Idle(c.master, 1500);  // past the first clock second
    const std::string proc = "/proc/" + std::to_string(c.pid);
    auto status = KbFields(proc + "/status");
    auto rollup = KbFields(proc + "/smaps_rollup");
    state.counters["VmRSS_kB"] = static_cast<double>(status["VmRSS"]);
    state.counters["RssAnon_kB"] = static_cast<double>(status["RssAnon"]);
    state.counters["RssFile_kB"] = static_cast<double>(status["RssFile"]);
    for (const char* field : {"Pss", "Shared_Clean", "Shared_Dirty", "Private_Clean", "Private_Dirty"})
      state.counters[std::string(field) + "_kB"] = static_cast<double>(rollup[field]);
    if (const char* n = std::getenv("KORVANT_BENCH_MAPPINGS"))
      ListMappings(c.pid, static_cast<size_t>(std::atol(n)));
    StopKorvant(c);
  }
}
// The three cases add one thing at a time, first the QSOs and then the database, so the difference
// between neighbours is the cost of that addition.
void BM_ResidentAtStartEmptyLog(benchmark::State& state) { Memory(state, 0, false); }
void BM_ResidentAtStart2000Qsos(benchmark::State& state) { Memory(state, kQsos, false); }
void BM_ResidentAtStart2000QsosAnd9000RecordDatabase(benchmark::State& state) { Memory(state, kQsos, true); }
BENCHMARK(BM_ResidentAtStartEmptyLog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentAtStart2000Qsos)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentAtStart2000QsosAnd9000RecordDatabase)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- wake-ups and CPU while idle

struct ThreadSample {
  std::string name;
  long voluntary = 0, involuntary = 0;
  int64_t cpuNs = 0;
};

// A thread's CPU time from the scheduler's account (milliseconds with six
// decimals, where the kernel keeps it); -1 without it.
int64_t ThreadCpuNs(const std::string& taskDir) {
  std::ifstream sched(taskDir + "/sched");
  std::string line;
  while (std::getline(sched, line))
    if (line.rfind("se.sum_exec_runtime", 0) == 0)
      return static_cast<int64_t>(std::atof(line.c_str() + line.find(':') + 1) * 1e6);
  return -1;
}

// Keyed by thread id, so that a second sample can be matched with the first. The map is empty when
// the task directory cannot be opened, for instance after the process has ended.
std::map<int, ThreadSample> SampleThreads(pid_t pid) {
  std::map<int, ThreadSample> out;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(task.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int tid = std::atoi(e->d_name);
    const std::string dir = task + "/" + e->d_name;
    ThreadSample s;
    std::ifstream status(dir + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) s.name = line.substr(line.find_first_not_of(" \t", 5));
      // The match is tied to the start of the line; without that, the nonvoluntary line would
      // count here too. 24 and 27 are the lengths of the two labels, colon included.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntary = std::atol(line.c_str() + 24);
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) s.involuntary = std::atol(line.c_str() + 27);
    }
    s.cpuNs = ThreadCpuNs(dir);
    if (s.cpuNs < 0) {
      // stat's utime and stime (fields 14 and 15), in clock ticks
      std::ifstream stat(dir + "/stat");
      std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      // The thread name stands in parentheses and may itself hold spaces or a closing parenthesis,
      // so fields are counted from the last one. Field 3 begins two characters after it.
      size_t close = all.rfind(')');
      long ticks = 0;
      if (close != std::string::npos) {
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && rest >> field; ++i)
          if (i >= 14) ticks += std::atol(field.c_str());
      }
      // At 100 ticks a second, a tick is 10000000 ns, so this fallback sees CPU time in steps of
      // 10 ms, or 0.2 percent of a 5 s window.
      s.cpuNs = ticks * (1000000000 / sysconf(_SC_CLK_TCK));
    }
    out[tid] = s;
  }
  closedir(d);
  return out;
}

// With `radio`, rigctld (dummy model) on localhost and the radio polled.
void Wakeups(benchmark::State& state, bool radio) {
  constexpr int kSeconds = 5;
  for (auto _ : state) {
    testsupport::ScratchDir dir;
    MakeContest(kQsos, false);
    // Declared outside the if so that the daemon lives until the end of the pass, after the logger
    // that polls it has been stopped. Being declared after dir, it is also destroyed before the
    // directory.
    std::unique_ptr<testsupport::HamlibDaemon> rigd;
    if (radio) {
      if (!testsupport::HaveHamlibDaemons()) {
        state.SkipWithError("rigctld is not installed (libhamlib-utils)");
        return;
      }
      int port = testsupport::FreePort();
      rigd = std::make_unique<testsupport::HamlibDaemon>("rigctld", port);
      // Replaces the file that MakeContest wrote without a radio, so it has to come after that
      // call and before the logger starts.
      files::Replace("DEVICES.CFG", "SOUND = off\nRADIO = rigctld:127.0.0.1:" + std::to_string(port) + "\n");
    }
    Child c = StartKorvant();
    if (c.pid < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    Idle(c.master, 1500);
    auto before = SampleThreads(c.pid);
    auto t0 = std::chrono::steady_clock::now();
    Idle(c.master, kSeconds * 1000);
    auto after = SampleThreads(c.pid);
    // The rates are divided by the time that really passed, not by kSeconds, since the wait and
    // the sampling may run longer.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double total = 0, cpu = 0;
    std::map<std::string, int> seen;
    for (const auto& [tid, a] : after) {
      auto b = before.find(tid);
      // A thread that started during the window has no earlier sample to subtract and is left out;
      // one that ended is missing from the second sample.
      if (b == before.end()) continue;
      double wakeups = static_cast<double>(a.voluntary - b->second.voluntary + a.involuntary - b->second.involuntary);
      // Threads of one name are told apart by their order.
      std::string name = a.name;
      // The count is read before it is raised: the first thread of a name gets 0 and keeps the
      // plain name, the second becomes name#2. The map runs in order of thread id, so the lower id
      // comes first.
      if (int n = seen[a.name]++) name += "#" + std::to_string(n + 1);
      state.counters["wakeups_per_s_" + name] = wakeups / seconds;
      // CPU nanoseconds as a share of one core: 50000000 ns in 5 s is 1 percent. The total below
      // is kept in nanoseconds and converted once, after the loop.
      state.counters["cpu_percent_" + name] = 100.0 * static_cast<double>(a.cpuNs - b->second.cpuNs) / 1e9 / seconds;
      total += wakeups / seconds;
      cpu += static_cast<double>(a.cpuNs - b->second.cpuNs);
    }
    state.counters["wakeups_per_s_all"] = total;
    state.counters["cpu_percent"] = 100.0 * cpu / 1e9 / seconds;
    StopKorvant(c);
  }
}
void BM_IdleWakeupsAndCpu2000Qsos(benchmark::State& state) { Wakeups(state, false); }
void BM_IdleWakeupsAndCpuWithTheRadioPolled(benchmark::State& state) { Wakeups(state, true); }
BENCHMARK(BM_IdleWakeupsAndCpu2000Qsos)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeupsAndCpuWithTheRadioPolled)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
