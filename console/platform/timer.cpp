#include "console/platform/timer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <thread>

#include "console/platform/backend.h"

namespace console::platform {

Mutex timerMutex;

namespace {

struct TimerState {
  // shared with the handlers
  TickHandler fast GUARDED_BY(timerMutex) = nullptr;
  TickHandler slow GUARDED_BY(timerMutex) = nullptr;
  int divider GUARDED_BY(timerMutex) = 0;  // fast ticks since the last slow tick, 0-10

  // the fast handler has nothing to do: the thread sleeps through the fast
  // ticks; a change of `wake` ends that sleep
  std::atomic<bool> idle{false};
  std::atomic<uint32_t> wake{0};

  // the thread
  std::thread thread;
  std::atomic<bool> running{false};   // the thread should go on
  std::atomic<bool> installed{false};
  bool manual = false;                // ticks only from PumpTicks

  // figures
  std::atomic<uint64_t> ticks{0};          // fast ticks run, thread and pumped
  std::atomic<uint64_t> threadTicks{0};    // fast ticks run by the thread
  std::atomic<uint64_t> wakeups{0};        // times the thread woke from a sleep
  std::atomic<uint64_t> skipped{0};        // ticks left out: the main loop held the lock
  std::atomic<bool> realtime{false};
  std::atomic<int64_t> threadCpuNs{0};
  std::atomic<void (*)(int64_t)> probe{nullptr};
};
TimerState timer;

// The due time of the tick the thread is running, for TickDueNs, and the
// same less every move of the grid so far, for TickGridNs.
thread_local int64_t tickDueNs = 0;
thread_local int64_t tickGridNs = 0;

// PumpTicksUntil's grid and clock.
struct FakeGrid {
  int64_t originNs = 0;
  uint64_t k = 0;
  int64_t runningNs = 0;  // the tick being run; 0 outside
  int64_t movedNs = 0;    // how far late ticks have moved the grid
};
FakeGrid fakeGrid;

// How far the grid moves for a tick this late: the thread and
// PumpTicksUntil keep the one rule.
int64_t GridShiftNs(int64_t latenessNs) { return latenessNs > kLateTickBoundNs ? latenessNs : 0; }

int64_t GridDeadlineNs(int64_t originNs, uint64_t k) {
  return originNs + static_cast<int64_t>(static_cast<unsigned __int128>(k) * kFastDivisor * 1000000000u / kTimerInputHz);
}

// One tick of the chain; the caller holds the lock.
void RunTick() REQUIRES(timerMutex) {
  timer.ticks.fetch_add(1, std::memory_order_relaxed);
  if (++timer.divider >= kTicksPerSlowTick) {
    timer.divider = 0;
    if (timer.slow) timer.slow();
  } else if (timer.fast) {
    timer.fast();
  }
}

void AddNs(timespec& t, int64_t ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= 1000000000) {
    t.tv_nsec -= 1000000000;
    ++t.tv_sec;
  }
}

int64_t DiffNs(const timespec& a, const timespec& b) {
  return (int64_t{a.tv_sec} - b.tv_sec) * 1000000000 + (a.tv_nsec - b.tv_nsec);
}

void StoreThreadCpu() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  timer.threadCpuNs.store(int64_t{cpu.tv_sec} * 1000000000 + cpu.tv_nsec, std::memory_order_relaxed);
}

// Deadline of tick k: start + k periods, computed exactly (the period in ns
// has a fraction) and wide enough for a run of many days, so that late ticks
// never push the later ones back.
timespec Deadline(const timespec& start, uint64_t k) {
  timespec t = start;
  auto ns = static_cast<unsigned __int128>(k) * kFastDivisor * 1000000000u / kTimerInputHz;
  t.tv_sec += static_cast<time_t>(ns / 1000000000u);
  AddNs(t, static_cast<int64_t>(ns % 1000000000u));
  return t;
}

// The first tick whose deadline is after `now`.
uint64_t FirstTickAfter(const timespec& start, const timespec& now) {
  int64_t elapsed = DiffNs(now, start);
  if (elapsed < 0) return 1;
  auto k = static_cast<unsigned __int128>(elapsed) * kTimerInputHz / (uint64_t{kFastDivisor} * 1000000000u);
  return static_cast<uint64_t>(k) + 1;
}

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// Sleeps until the absolute monotonic deadline or until `wake` moves off
// `seen`.
void SleepUnlessWoken(uint32_t seen, const timespec& deadline) {
  auto* word = reinterpret_cast<uint32_t*>(&timer.wake);
  while (timer.wake.load() == seen && DiffNs(Now(), deadline) < 0) {
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time.
    syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  }
}

// While idle, the fast ticks up to the next slow one are skipped: they count
// as run (the tick count and the divider stay on the grid) but no handler
// is called. Returns the tick to run next.
uint64_t SkipIdleTicks(const timespec& start, uint64_t k) {
  int divider;
  {
    MutexGuard guard(timerMutex);
    divider = timer.divider;
  }
  if (divider >= kTicksPerSlowTick - 1) return k;  // tick k is a slow one
  uint64_t slowK = k + static_cast<uint64_t>(kTicksPerSlowTick - 1 - divider);
  uint32_t seen = timer.wake.load();
  if (timer.idle.load()) {
    SleepUnlessWoken(seen, Deadline(start, slowK));
    timer.wakeups.fetch_add(1, std::memory_order_relaxed);
    StoreThreadCpu();  // rarely now: the idle figure stays current
  }
  uint64_t next = slowK;
  if (!timer.idle.load()) next = std::min(slowK, std::max(k, FirstTickAfter(start, Now())));
  if (next > k) {
    MutexGuard guard(timerMutex);
    timer.divider += static_cast<int>(next - k);
    timer.ticks.fetch_add(next - k, std::memory_order_relaxed);
  }
  return next;
}

// The tick never waits behind the main loop (which may have been put off
// by a loaded machine while it holds the lock, and would then hold up a
// real-time thread): the lock is tried in short steps for at most the
// lateness bound; still held, this tick is left out and the next one tries
// again. A keyer call left out only makes its element or gap a tick longer.
// A stop request ends the trying at once.
bool LockForTick() TRY_ACQUIRE(true, timerMutex) NO_THREAD_SAFETY_ANALYSIS {
  constexpr int64_t kStepNs = 20000;
  bool locked = timerMutex.try_lock();
  for (int64_t waited = 0; !locked && waited < kLateTickBoundNs && timer.running.load(std::memory_order_relaxed);
       waited += kStepNs) {
    timespec pause{0, kStepNs};
    nanosleep(&pause, nullptr);
    locked = timerMutex.try_lock();
  }
  return locked;
}

void TickThread() {
  timer.realtime.store(EnterTimingThread("timer", 10));

  timespec start = Now();
  uint64_t k = 0;
  int64_t movedNs = 0;  // how far late ticks have moved the grid
  while (timer.running.load(std::memory_order_relaxed)) {
    ++k;
    if (timer.idle.load(std::memory_order_relaxed)) k = SkipIdleTicks(start, k);
    if (!timer.running.load(std::memory_order_relaxed)) break;
    timespec deadline = Deadline(start, k);
    if (DiffNs(Now(), deadline) < 0) {
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
      }
      timer.wakeups.fetch_add(1, std::memory_order_relaxed);
    }
    if (!timer.running.load(std::memory_order_relaxed)) break;
    int64_t late = DiffNs(Now(), deadline);
    if (auto probe = timer.probe.load(std::memory_order_relaxed)) probe(late);
    // Behind by more than the bound: the grid moves later instead of the
    // overdue ticks running back to back (which would cut elements short).
    if (int64_t shift = GridShiftNs(late)) {
      AddNs(start, shift);
      deadline = Deadline(start, k);
      movedNs += shift;
    }
    if (!LockForTick()) {
      if (!timer.running.load(std::memory_order_relaxed)) break;
      timer.skipped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    tickDueNs = int64_t{deadline.tv_sec} * 1000000000 + deadline.tv_nsec;
    tickGridNs = tickDueNs - movedNs;
    RunTick();
    tickDueNs = 0;
    tickGridNs = 0;
    timerMutex.unlock();
    // The CPU clock is read now and then only: it costs as much as a tick.
    if (timer.threadTicks.fetch_add(1, std::memory_order_relaxed) % 64 == 0) StoreThreadCpu();
  }
  StoreThreadCpu();
}

void WakeTimer() {
  timer.wake.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&timer.wake), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// At exit the thread must be gone before the handlers' state is destroyed.
void StopAtExit() {
  timer.running.store(false);
  WakeTimer();
  if (!timer.thread.joinable()) return;
  if (timer.thread.get_id() == std::this_thread::get_id())
    timer.thread.detach();
  else
    timer.thread.join();
}

bool Manual() { return timer.manual || ActiveBackend().scripted; }

}  // namespace

bool EnterTimingThread(const char* name, int priority) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  prctl(PR_SET_TIMERSLACK, 1UL);
  pthread_setname_np(pthread_self(), name);
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + priority;
  // Refused without the right (EPERM): then the thread runs as it is.
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void SetFastTicksIdle(bool idle) {
  if (timer.idle.exchange(idle) && !idle) WakeTimer();
}

bool FastTicksIdle() { return timer.idle.load(); }

void InstallTimer(TickHandler fast, TickHandler slow) {
  {
    MutexGuard guard(timerMutex);
    timer.fast = fast;
    timer.slow = slow;
    if (!timer.installed.load()) timer.divider = 0;
  }
  timer.installed.store(true);
  if (Manual() || timer.running.load()) return;
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(StopAtExit); });
  timer.running.store(true);
  timer.thread = std::thread(TickThread);
}

void RemoveTimer() {
  StopAtExit();
  MutexGuard guard(timerMutex);
  timer.fast = nullptr;
  timer.slow = nullptr;
  timer.divider = 0;
  timer.idle.store(false);
  timer.installed.store(false);
}

bool TimerInstalled() { return timer.installed.load(); }

void TimerLock() { timerMutex.lock(); }
void TimerUnlock() { timerMutex.unlock(); }

int64_t TickDueNs() { return tickDueNs; }
int64_t TickGridNs() { return tickGridNs; }

uint64_t TimerTicks() { return timer.ticks.load(std::memory_order_relaxed); }

void UseManualTicks(bool manual) { timer.manual = manual; }

bool TicksAreManual() { return Manual(); }

void PumpTicks(int n) {
  for (int i = 0; i < n; ++i) {
    MutexGuard guard(timerMutex);
    RunTick();
  }
}

void PumpTicksUntil(int64_t nowNs) {
  for (;;) {
    int64_t deadline = GridDeadlineNs(fakeGrid.originNs, fakeGrid.k + 1);
    if (deadline > nowNs) return;
    ++fakeGrid.k;
    // the thread's rule: late beyond the bound, the grid moves
    if (int64_t shift = GridShiftNs(nowNs - deadline)) {
      fakeGrid.originNs += shift;
      fakeGrid.movedNs += shift;
      deadline += shift;
    }
    MutexGuard guard(timerMutex);
    tickDueNs = deadline;
    tickGridNs = deadline - fakeGrid.movedNs;
    fakeGrid.runningNs = nowNs;  // every tick due by now runs now
    RunTick();
    tickDueNs = 0;
    tickGridNs = 0;
    fakeGrid.runningNs = 0;
  }
}

int64_t PumpedTickNs() { return fakeGrid.runningNs; }

void ResetPumpClock() { fakeGrid = FakeGrid{}; }

TimerStats CurrentTimerStats() {
  return TimerStats{timer.threadTicks.load(), timer.realtime.load(), timer.threadCpuNs.load(),
                    timer.wakeups.load()};
}

void SetTickLatenessProbe(void (*probe)(int64_t)) { timer.probe.store(probe); }

}  // namespace console::platform
