// The sped-up PC timer: a tick at 1 193 182 / 5957 = 200.30 Hz on a thread of
// its own, paced by absolute deadlines on the monotonic clock so that a late
// tick never delays the next ones, with real-time priority when the system
// allows it. Of every eleven ticks ten go to the fast handler (the keyer,
// 182.09 a second) and the eleventh to the slow handler (the PC's user
// tick, 18.21 a second).
//
// One lock guards what the handlers share with the main loop: the tick
// thread holds it while a handler runs, and the main loop takes it around
// its own short changes to that state (never across a key wait, a sleep, a
// beep or file I/O).
//
// While the fast handler has nothing to do it may declare the fast ticks
// idle: the thread then sleeps through them and wakes for the slow ticks
// only (18.21 times a second), on the same grid, the skipped ticks counted
// as run. Any thread may end the idle state; the fast ticks resume from the
// next tick on. Pumped ticks run every handler regardless.
//
// While the fast ticks are idle the slow handler may say how many slow
// ticks may pass before it must run again (SleepSlowTicks): the thread then
// sleeps through them too and, on waking, runs the slow ticks that fell due
// meanwhile back to back (a handler of counts and flags loses nothing by
// that). TimerTicks and OverdueSlowTicks count the ticks of such a sleep as
// the monotonic clock passes them, so that the counts stay exact.
//
// Under the headless backend (or after UseManualTicks) no thread runs: the
// test calls PumpTicks.
#pragma once
#include <cstdint>

#include "console/platform/mutex.h"

namespace console::platform {

inline constexpr uint32_t kTimerInputHz = 1193182;
inline constexpr uint32_t kFastDivisor = 5957;
inline constexpr int kTicksPerSlowTick = 11;
// 5957 / 1 193 182 s = 4 992 511.6 ns
inline constexpr int64_t kTickPeriodNs = int64_t{kFastDivisor} * 1000000000 / kTimerInputHz;

using TickHandler = void (*)();

// Starts the ticks (either handler may be null); the first slow tick is the
// eleventh. Installing again replaces the handlers and keeps the rhythm.
void InstallTimer(TickHandler fast, TickHandler slow);
// Stops the ticks; when it returns no handler runs any more.
void RemoveTimer();
bool TimerInstalled();

// The lock; state the handlers share is marked GUARDED_BY(timerMutex).
extern Mutex timerMutex;
void TimerLock() ACQUIRE(timerMutex);
void TimerUnlock() RELEASE(timerMutex);
struct SCOPED_CAPABILITY TimerGuard {
  TimerGuard() ACQUIRE(timerMutex) { TimerLock(); }
  ~TimerGuard() RELEASE() { TimerUnlock(); }
  TimerGuard(const TimerGuard&) = delete;
  TimerGuard& operator=(const TimerGuard&) = delete;
};

// The start of a thread that keeps time with the ticks (the tick thread
// itself, a line writer): every signal blocked, so that they reach the main
// thread and its exit guards; no timer slack; SCHED_FIFO at `priority` above
// the lowest, where the system grants it. True when it was granted.
bool EnterTimingThread(const char* name, int priority);

void SetFastTicksIdle(bool idle);
bool FastTicksIdle();

// In the slow handler: nothing needs it for the next n - 1 slow ticks (at
// least 1: the next one). Each slow tick says it again; the default is 1.
void SleepSlowTicks(uint32_t n) REQUIRES(timerMutex);
// What the last slow tick said (tests).
uint32_t SlowTicksToSleep() REQUIRES(timerMutex);
// Any thread: what the slow handler waits for has changed; a sleeping
// thread runs the slow ticks due by now and asks again.
void WakeTicks();
// Slow ticks the grid has passed that the sleeping thread has not run yet
// (0 while it keeps up). Read with the lock held, beside the handler's
// counts, it completes them.
uint32_t OverdueSlowTicks() REQUIRES(timerMutex);

// Fast ticks since the program started (pumped and skipped ones included).
uint64_t TimerTicks();
// In a tick handler run by the timer thread: the monotonic time (ns) the
// tick was due, which a late tick is behind; 0 anywhere else.
int64_t TickDueNs();

// No thread from now on: ticks come only from PumpTicks.
void UseManualTicks(bool manual);
// True when ticks come only from PumpTicks (manual, or headless bound).
bool TicksAreManual();
// Runs n ticks of the handler chain at once, taking the lock for each.
// Must not be called with the lock held.
void PumpTicks(int n) EXCLUDES(timerMutex);

// A tick that runs more than this behind its deadline (a loaded machine, a
// stop and SIGCONT) moves the rest of the grid later by its lateness: it runs
// now and the next ones follow a whole period apart, so that overdue ticks
// never run back to back and no element of the keyer comes out short. (Not
// while the fast ticks are idle: nothing is cut then.) The slow ticks the
// move leaves out are run beside the next ones, so that they keep up with
// the monotonic clock.
inline constexpr int64_t kLateTickBoundNs = 1000000;

// A thread that writes what the ticks produce (the keyer's line writer) and
// fell behind them holds the grid back: from the next tick on the grid has
// moved later by at least offsetNs in all (it only ever grows; the thread's
// own moves for late ticks count towards it). TickGridOffsetNs is how far it
// had moved for the tick being run, 0 outside one, so that the writer can
// tell which of its values were made before the grid moved.
void HoldGridBehind(int64_t offsetNs);
int64_t TickGridOffsetNs();

// Tests: the tick thread's schedule on a clock of the test's own. Runs every
// tick due by nowNs (ns since the first call) as the thread would, with
// TickDueNs and the time a recording port notes set to the tick's (shifted)
// deadline; true ticks only, no sleep.
void PumpTicksUntil(int64_t nowNs) EXCLUDES(timerMutex);
// That clock back to 0, the grid with it.
void ResetPumpClock();
// When the next tick of that grid is due (a writer's hold counted).
int64_t NextPumpedTickNs();
// The running time (ns) of the tick being run by PumpTicksUntil, else the
// time set by SetPumpedNowNs; 0 otherwise (a recording port notes it).
int64_t PumpedTickNs();
// Tests: the test clock's time for what runs outside a pumped tick (a line
// writer pumped by hand); 0 ends it.
void SetPumpedNowNs(int64_t nowNs);

// What the tick thread measured, for the benchmark and diagnostics.
struct TimerStats {
  uint64_t ticks = 0;        // ticks run by the thread
  bool realtime = false;     // SCHED_FIFO was granted
  int64_t threadCpuNs = 0;   // CPU time of the tick thread so far
  uint64_t wakeups = 0;      // times the thread woke from a sleep
};
TimerStats CurrentTimerStats();
// Each tick's lateness (ns behind its deadline) goes here when set; called on
// the tick thread, outside the lock.
void SetTickLatenessProbe(void (*probe)(int64_t latenessNs));

}  // namespace console::platform
