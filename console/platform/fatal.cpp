// Exit guards. Whatever ends the program, the keying lines are released
// and the terminal is given back: normal end (atexit), Fatal, an uncaught
// exception (std::set_terminate), the ending signals and the crash signals.
// Signal handlers call only async-signal-safe things: the release hooks
// (ioctl, write) and the backend's restore (write, tcsetattr), then they
// put the default action back and raise the signal again, so that the
// parent sees the true cause (and a core dump where one is wanted).
#include "console/platform/fatal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "console/platform/backend.h"

namespace console::platform {

namespace {

struct GuardState {
  // release hooks, filled before use; count published last
  std::array<std::atomic<Hook>, 8> releaseHooks{};
  std::atomic<int> releaseCount{0};
  // orderly end on SIGHUP/SIGTERM
  std::atomic<Hook> orderlyEnd{nullptr};
  // 0: none asked for; 1: asked for, not yet taken by the key wait;
  // 2: taken, the hook saves and ends the program
  std::atomic<int> orderlyPhase{0};
  // self-pipe: signal handlers write, the key wait polls
  int wakeRead = -1, wakeWrite = -1;
  bool installed = false;
  std::atomic<bool> inFatal{false};
};
GuardState guards;

constexpr std::array<int, 9> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                               SIGSEGV, SIGBUS, SIGFPE,  SIGILL};

void EndBySignal(int sig) {
  ReleaseAndRestore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked while the handler runs: it strikes as soon as we return (for a
  // fault, the faulting instruction runs again and faults for good).
  raise(sig);
}

void OnEndingSignal(int sig) {
  int savedErrno = errno;
  if ((sig == SIGTERM || sig == SIGHUP) && guards.orderlyEnd.load()) {
    // A second request before the first was taken: the sender means it.
    if (guards.orderlyPhase.exchange(1) == 1) EndBySignal(sig);
    // The program saves and ends itself from its key wait. A main thread
    // that does not get there (stuck in a write) is ended by the alarm.
    alarm(kOrderlyEndWaitSeconds);
    if (guards.wakeWrite >= 0) {
      char b = 'E';
      [[maybe_unused]] ssize_t w = ::write(guards.wakeWrite, &b, 1);
    }
    errno = savedErrno;
    return;
  }
  EndBySignal(sig);
  errno = savedErrno;
}

void OnOrderlyEndOverdue(int) {
  if (guards.orderlyPhase.load() == 0) return;
  static constexpr char kMessage[] = "The orderly end did not come in time; ended without it.\n";
  ReleaseAndRestore();
  WriteFully(2, kMessage, sizeof kMessage - 1);
  EndBySignal(SIGTERM);
}

void AtExit() { ReleaseAndRestore(); }

void OnTerminate() {
  ReleaseAndRestore();
  std::string what = "uncaught exception";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      what += ": ";
      what += x.what();
    } catch (...) {
    }
  }
  what += "\n";
  WriteFully(2, what.data(), what.size());
  std::abort();
}

}  // namespace

[[noreturn]] void Fatal(std::string_view message) {
  if (guards.inFatal.exchange(true)) _exit(1);  // a release hook or restore failed in turn
  ReleaseAndRestore();
  std::string text(message);
  text += "\n";
  std::fflush(stdout);
  WriteFully(2, text.data(), text.size());
  std::exit(1);
}

std::string IoErrorMessage(std::string_view operation, std::string_view file, int err) {
  std::string m = "I/O error " + std::to_string(err) + " (" + std::strerror(err) + ") in ";
  m.append(operation);
  m += " of ";
  m.append(file);
  return m;
}

[[noreturn]] void FatalIo(std::string_view operation, std::string_view file, int err) {
  Fatal(IoErrorMessage(operation, file, err));
}

void AddReleaseHook(Hook hook) {
  int n = guards.releaseCount.load();
  if (n >= static_cast<int>(guards.releaseHooks.size())) Fatal("internal: too many release hooks");
  guards.releaseHooks[n].store(hook);
  guards.releaseCount.store(n + 1);
}

void RunReleaseHooks() {
  int n = guards.releaseCount.load();
  for (int i = 0; i < n; ++i)
    if (Hook h = guards.releaseHooks[i].load()) h();
}

void ReleaseAndRestore() {
  RunReleaseHooks();
  ActiveBackend().restore();
}

void SetOrderlyEndHook(Hook hook) {
  guards.orderlyEnd.store(hook);
  if (hook) return;
  // No orderly end any more: nothing is owed, and no alarm may strike.
  alarm(0);
  guards.orderlyPhase.store(0);
}
bool TakeOrderlyEndRequest() {
  int asked = 1;
  if (!guards.orderlyPhase.compare_exchange_strong(asked, 2)) return false;
  // The save itself gets its own time: a disk that hangs must not hold the
  // program for ever.
  alarm(kOrderlyEndSaveSeconds);
  return true;
}
Hook OrderlyEndHook() { return guards.orderlyEnd.load(); }
int WakeFd() { return guards.wakeWrite; }
int WakeReadFd() { return guards.wakeRead; }

void InstallExitGuards() {
  if (guards.installed) return;
  guards.installed = true;
  int p[2];
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
    guards.wakeRead = p[0];
    guards.wakeWrite = p[1];
  }
  std::atexit(AtExit);
  std::set_terminate(OnTerminate);
  // A stack overflow leaves no stack for the handler: give it its own.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  sigfillset(&sa.sa_mask);  // no second restore in the middle of the first
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnOrderlyEndOverdue;
  sigaction(SIGALRM, &sa, nullptr);
  // A file size limit (ulimit -f) is a write error to report like a full
  // disk, not a death that loses the QSO being stored.
  signal(SIGXFSZ, SIG_IGN);
}

void WriteFully(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace console::platform
