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
  uint32_t slowSleep GUARDED_BY(timerMutex) = 1;  // the slow handler's SleepSlowTicks
  // time the grid moved later and the slow ticks have not made up yet
  int64_t movedNs GUARDED_BY(timerMutex) = 0;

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
  std::atomic<uint64_t> slowRuns{0};       // slow ticks run, thread and pumped
  std::atomic<uint64_t> wakeups{0};        // times the thread woke from a sleep
  std::atomic<uint64_t> skipped{0};        // ticks left out: the main loop held the lock
  std::atomic<bool> realtime{false};
  std::atomic<int64_t> threadCpuNs{0};
  std::atomic<void (*)(int64_t)> probe{nullptr};

  // HoldGridBehind: how far the grid must have moved in all
  std::atomic<int64_t> heldOffset{0};

  // A sleep through idle ticks, for the counts read meanwhile: from tick
  // fromK (with `divider` fast ticks since the last slow one) up to, not
  // including, wakeK; the counts as they stood. Written by the tick thread
  // only, under a sequence count (odd while it writes).
  std::atomic<uint32_t> sleepSeq{0};
  std::atomic<bool> sleeping{false};
  std::atomic<int64_t> sleepStartNs{0};
  std::atomic<uint64_t> sleepFromK{0}, sleepWakeK{0}, sleepBaseTicks{0}, sleepBaseSlow{0};
  std::atomic<int> sleepDivider{0};
};
TimerState timer;

// The due time of the tick the thread is running, for TickDueNs, and how
// far the grid had moved then.
thread_local int64_t tickDueNs = 0;
thread_local int64_t tickGridOffsetNs = 0;

// PumpTicksUntil's grid and clock.
struct FakeGrid {
  int64_t originNs = 0;
  int64_t offsetNs = 0;   // how far the grid has moved
  uint64_t k = 0;
  int64_t runningNs = 0;  // the tick being run; 0 outside
  int64_t nowNs = 0;      // SetPumpedNowNs
};
FakeGrid fakeGrid;

// How far the grid moves for a tick this late: the thread and
// PumpTicksUntil keep the one rule.
int64_t GridShiftNs(int64_t latenessNs) { return latenessNs > kLateTickBoundNs ? latenessNs : 0; }

constexpr int64_t kSlowTickNs = kTickPeriodNs * kTicksPerSlowTick;

void NoteGridMoved(int64_t ns) {
  MutexGuard guard(timerMutex);
  timer.movedNs += ns;
}

int64_t GridDeadlineNs(int64_t originNs, uint64_t k) {
  return originNs + static_cast<int64_t>(static_cast<unsigned __int128>(k) * kFastDivisor * 1000000000u / kTimerInputHz);
}

// One tick of the chain; the caller holds the lock.
void RunTick() REQUIRES(timerMutex) {
  timer.ticks.fetch_add(1, std::memory_order_relaxed);
  if (++timer.divider >= kTicksPerSlowTick) {
    timer.divider = 0;
    timer.slowRuns.fetch_add(1, std::memory_order_relaxed);
    timer.slowSleep = 1;
    if (timer.slow) timer.slow();
    // A grid that moved later left slow ticks out: they are made up here,
    // so that the slow ticks keep up with the monotonic clock (the activity
    // time is counted in them).
    for (; timer.movedNs >= kSlowTickNs; timer.movedNs -= kSlowTickNs) {
      timer.slowRuns.fetch_add(1, std::memory_order_relaxed);
      if (timer.slow) timer.slow();
    }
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

int64_t ToNs(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

timespec FromNs(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

// ---- the sleep through idle ticks, as readers of the counts see it

struct SleepView {
  int64_t startNs;
  uint64_t fromK, wakeK, baseTicks, baseSlow;
  int divider;
};

void PublishSleep(const SleepView* v) {
  timer.sleepSeq.fetch_add(1, std::memory_order_acq_rel);
  if (v) {
    timer.sleepStartNs.store(v->startNs, std::memory_order_relaxed);
    timer.sleepFromK.store(v->fromK, std::memory_order_relaxed);
    timer.sleepWakeK.store(v->wakeK, std::memory_order_relaxed);
    timer.sleepBaseTicks.store(v->baseTicks, std::memory_order_relaxed);
    timer.sleepBaseSlow.store(v->baseSlow, std::memory_order_relaxed);
    timer.sleepDivider.store(v->divider, std::memory_order_relaxed);
  }
  timer.sleeping.store(v != nullptr, std::memory_order_relaxed);
  timer.sleepSeq.fetch_add(1, std::memory_order_release);
}

bool ReadSleep(SleepView& v) {
  for (;;) {
    uint32_t before = timer.sleepSeq.load(std::memory_order_acquire);
    if (before & 1) {
      sched_yield();
      continue;
    }
    // acquire loads: the second look at the count cannot move before them
    bool on = timer.sleeping.load(std::memory_order_acquire);
    v = SleepView{timer.sleepStartNs.load(std::memory_order_acquire), timer.sleepFromK.load(std::memory_order_acquire),
                  timer.sleepWakeK.load(std::memory_order_acquire), timer.sleepBaseTicks.load(std::memory_order_acquire),
                  timer.sleepBaseSlow.load(std::memory_order_acquire), timer.sleepDivider.load(std::memory_order_acquire)};
    if (timer.sleepSeq.load(std::memory_order_relaxed) == before) return on;
  }
}

// Ticks of the sleep whose deadline has passed (the one it wakes for not
// counted: the thread runs that one itself).
uint64_t DueInSleep(const SleepView& v) {
  uint64_t firstNotDue = FirstTickAfter(FromNs(v.startNs), Now());
  if (firstNotDue <= v.fromK) return 0;
  return std::min(firstNotDue, v.wakeK) - v.fromK;
}

// Of `count` ticks from the sleep's first, how many are slow ones.
uint64_t SlowAmong(const SleepView& v, uint64_t count) {
  auto untilSlow = static_cast<uint64_t>(kTicksPerSlowTick - 1 - v.divider);  // fast ticks before the first
  if (count <= untilSlow) return 0;
  return (count - untilSlow - 1) / kTicksPerSlowTick + 1;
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

// Fast ticks from k up to (not including) `to` pass without their handler:
// they count as run, and the divider stays on the grid.
void PassIdleTicks(uint64_t& k, uint64_t to) REQUIRES(timerMutex) {
  if (to <= k) return;
  timer.divider += static_cast<int>(to - k);
  timer.ticks.fetch_add(to - k, std::memory_order_relaxed);
  k = to;
}

// While idle, the fast ticks up to the next slow one are skipped, and the
// slow ticks the slow handler does not need up to the one it does (the
// slow ticks that fall due meanwhile run on waking). Returns the tick to
// run next.
uint64_t SkipIdleTicks(const timespec& start, uint64_t k) {
  while (timer.idle.load() && timer.running.load(std::memory_order_relaxed)) {
    SleepView v{};
    uint32_t n;
    {
      MutexGuard guard(timerMutex);
      if (timer.divider >= kTicksPerSlowTick - 1) return k;  // tick k is a slow one
      v.divider = timer.divider;
      n = std::max<uint32_t>(timer.slowSleep, 1);
    }
    uint64_t slowK = k + static_cast<uint64_t>(kTicksPerSlowTick - 1 - v.divider);
    uint64_t wakeK = slowK + uint64_t{kTicksPerSlowTick} * (n - 1);
    uint32_t seen = timer.wake.load();
    if (!timer.idle.load()) break;
    v.startNs = ToNs(start);
    v.fromK = k;
    v.wakeK = wakeK;
    v.baseTicks = timer.ticks.load();
    v.baseSlow = timer.slowRuns.load();
    PublishSleep(&v);
    SleepUnlessWoken(seen, Deadline(start, wakeK));
    timer.wakeups.fetch_add(1, std::memory_order_relaxed);
    StoreThreadCpu();  // rarely now: the idle figure stays current
    uint64_t due = FirstTickAfter(start, Now());  // the first tick not yet due
    MutexGuard guard(timerMutex);
    // The slow ticks that fell due during the sleep, back to back; the one
    // it was for goes the usual way. What they change goes out now, not at
    // their due times (which are past: a writer would take them for late).
    for (uint64_t slow = slowK; slow < wakeK && slow < due; slow += kTicksPerSlowTick) {
      PassIdleTicks(k, slow);
      RunTick();
      ++k;
    }
    bool idle = timer.idle.load();
    uint64_t next = due >= wakeK || !idle ? std::min(wakeK, std::max(k, due)) : std::max(k, due);
    PassIdleTicks(k, next);
    PublishSleep(nullptr);
    if (due >= wakeK || !idle) return k;
    // Woken while still idle: what the slow handler waits for changed.
  }
  return k;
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

// A writer that fell behind the ticks holds the grid back: it moves later
// by what it asked for beyond what it has moved already.
void HoldBack(timespec& start, int64_t& gridOffset) {
  int64_t held = timer.heldOffset.load(std::memory_order_acquire);
  if (held <= gridOffset) return;
  AddNs(start, held - gridOffset);
  NoteGridMoved(held - gridOffset);
  gridOffset = held;
}

void TickThread() {
  timer.realtime.store(EnterTimingThread("timer", 10));

  timespec start = Now();
  int64_t gridOffset = 0;  // how far the grid has moved later in all
  uint64_t k = 0;
  while (timer.running.load(std::memory_order_relaxed)) {
    ++k;
    HoldBack(start, gridOffset);
    if (timer.idle.load(std::memory_order_relaxed)) k = SkipIdleTicks(start, k);
    if (!timer.running.load(std::memory_order_relaxed)) break;
    HoldBack(start, gridOffset);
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
    // Idle, nothing is cut: the slow ticks due run back to back instead.
    if (int64_t shift = timer.idle.load() ? 0 : GridShiftNs(late)) {
      AddNs(start, shift);
      NoteGridMoved(shift);
      gridOffset += shift;
      deadline = Deadline(start, k);
    }
    if (!LockForTick()) {
      if (!timer.running.load(std::memory_order_relaxed)) break;
      timer.skipped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // An idle tick far behind (nothing keyed, so the grid stayed): what it
    // changes goes out now, not at a due time long past.
    tickDueNs = timer.idle.load() && DiffNs(Now(), deadline) > kLateTickBoundNs ? 0 : ToNs(deadline);
    tickGridOffsetNs = gridOffset;
    RunTick();
    tickDueNs = 0;
    tickGridOffsetNs = 0;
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
  timer.heldOffset.store(0);
  timer.thread = std::thread(TickThread);
}

void RemoveTimer() {
  StopAtExit();
  MutexGuard guard(timerMutex);
  timer.fast = nullptr;
  timer.slow = nullptr;
  timer.divider = 0;
  timer.slowSleep = 1;
  timer.movedNs = 0;
  timer.idle.store(false);
  timer.installed.store(false);
}

bool TimerInstalled() { return timer.installed.load(); }

void TimerLock() { timerMutex.lock(); }
void TimerUnlock() { timerMutex.unlock(); }

int64_t TickDueNs() { return tickDueNs; }

uint64_t TimerTicks() {
  uint64_t run = timer.ticks.load(std::memory_order_relaxed);
  SleepView v{};
  if (!ReadSleep(v)) return run;
  return std::max(run, v.baseTicks + DueInSleep(v));
}

uint32_t OverdueSlowTicks() {
  SleepView v{};
  if (!ReadSleep(v)) return 0;
  uint64_t due = SlowAmong(v, DueInSleep(v));
  uint64_t run = timer.slowRuns.load(std::memory_order_relaxed) - v.baseSlow;
  return due > run ? static_cast<uint32_t>(due - run) : 0;
}

void SleepSlowTicks(uint32_t n) { timer.slowSleep = std::max<uint32_t>(n, 1); }

uint32_t SlowTicksToSleep() { return timer.slowSleep; }

void WakeTicks() {
  if (timer.running.load()) WakeTimer();
}

void HoldGridBehind(int64_t offsetNs) {
  int64_t held = timer.heldOffset.load();
  while (held < offsetNs && !timer.heldOffset.compare_exchange_weak(held, offsetNs)) {
  }
}

int64_t TickGridOffsetNs() { return tickGridOffsetNs; }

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
    // the thread's rules: a writer behind holds the grid back; late beyond
    // the bound, the grid moves
    if (int64_t held = timer.heldOffset.load(); held > fakeGrid.offsetNs) {
      NoteGridMoved(held - fakeGrid.offsetNs);
      fakeGrid.originNs += held - fakeGrid.offsetNs;
      fakeGrid.offsetNs = held;
      deadline = GridDeadlineNs(fakeGrid.originNs, fakeGrid.k);
      if (deadline > nowNs) {
        --fakeGrid.k;
        return;
      }
    }
    if (int64_t shift = timer.idle.load() ? 0 : GridShiftNs(nowNs - deadline)) {
      NoteGridMoved(shift);
      fakeGrid.originNs += shift;
      fakeGrid.offsetNs += shift;
      deadline += shift;
    }
    MutexGuard guard(timerMutex);
    tickDueNs = deadline;
    tickGridOffsetNs = fakeGrid.offsetNs;
    fakeGrid.runningNs = nowNs;  // every tick due by now runs now
    RunTick();
    tickDueNs = 0;
    tickGridOffsetNs = 0;
    fakeGrid.runningNs = 0;
  }
}

int64_t PumpedTickNs() { return fakeGrid.runningNs != 0 ? fakeGrid.runningNs : fakeGrid.nowNs; }

void SetPumpedNowNs(int64_t nowNs) { fakeGrid.nowNs = nowNs; }

int64_t NextPumpedTickNs() {
  int64_t held = std::max<int64_t>(0, timer.heldOffset.load() - fakeGrid.offsetNs);
  return GridDeadlineNs(fakeGrid.originNs + held, fakeGrid.k + 1);
}

void ResetPumpClock() {
  fakeGrid = FakeGrid{};
  timer.heldOffset.store(0);
  MutexGuard guard(timerMutex);
  timer.movedNs = 0;
}

TimerStats CurrentTimerStats() {
  return TimerStats{timer.threadTicks.load(), timer.realtime.load(), timer.threadCpuNs.load(),
                    timer.wakeups.load()};
}

void SetTickLatenessProbe(void (*probe)(int64_t)) { timer.probe.store(probe); }

}  // namespace console::platform
