#include "console/platform/fatal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "console/platform/backend.h"

namespace {

namespace cp = console::platform;

void SayReleased() {
  constexpr char text[] = "lines released\n";
  [[maybe_unused]] ssize_t n = write(2, text, sizeof text - 1);
}

TEST(ExitGuards, FatalReleasesThenReportsAndEndsWithStatus1) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        cp::AddReleaseHook(SayReleased);
        cp::Fatal("Disk full while saving");
      },
      testing::ExitedWithCode(1), "lines released\n(.|\n)*Disk full while saving");
}

// 3 when a write beyond the file-size limit fails with EFBIG.
int WriteBeyondTheSizeLimit() {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 16;
  setrlimit(RLIMIT_FSIZE, &limit);
  FILE* f = std::tmpfile();
  char bytes[64] = {};
  if (!f || ::write(fileno(f), bytes, sizeof bytes) != 16) return 4;
  return ::write(fileno(f), bytes, sizeof bytes) < 0 && errno == EFBIG ? 3 : 5;
}

TEST(ExitGuards, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        std::_Exit(WriteBeyondTheSizeLimit());
      },
      testing::ExitedWithCode(3), "");
}

TEST(ExitGuards, FatalIoNamesOperationFileOsTextAndCode) {
  EXPECT_EXIT(cp::FatalIo("open", "CONTEST.PAR", ENOENT), testing::ExitedWithCode(1),
              "I/O error 2 \\(No such file or directory\\) in open of CONTEST.PAR");
}

TEST(ExitGuards, EveryWayOutRunsTheReleaseHooks) {
  struct {
    const char* name;
    void (*end)();
    int signal;
  } cases[] = {
      {"normal end", [] { std::exit(0); }, 0},
      {"SIGTERM", [] { raise(SIGTERM); }, SIGTERM},
      {"SIGHUP", [] { raise(SIGHUP); }, SIGHUP},
      {"SIGINT", [] { raise(SIGINT); }, SIGINT},
      {"SIGQUIT", [] { raise(SIGQUIT); }, SIGQUIT},
      {"SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV},
      {"SIGFPE", [] { raise(SIGFPE); }, SIGFPE},
      {"uncaught exception", [] { std::thread([] { throw std::runtime_error("boom"); }).join(); }, SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = [&] {
      cp::InstallExitGuards();
      cp::AddReleaseHook(SayReleased);
      c.end();
      std::_Exit(7);  // not reached
    };
    if (c.signal == 0)
      EXPECT_EXIT(body(), testing::ExitedWithCode(0), "lines released");
    else
      EXPECT_EXIT(body(), testing::KilledBySignal(c.signal), "lines released");
  }
}

TEST(ExitGuards, UncaughtExceptionIsNamed) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        // thrown in a thread of its own, out of the test framework's reach
        std::thread([] { throw std::runtime_error("log table full"); }).join();
      },
      testing::KilledBySignal(SIGABRT), "uncaught exception: log table full");
}

bool orderlyCalled = false;
void Orderly() { orderlyCalled = true; }

// With a hook, SIGHUP and SIGTERM only ask: nothing is released, the
// program goes on, and the wake pipe tells the key wait.
void AskForOrderlyEnds() {
  cp::InstallExitGuards();
  cp::AddReleaseHook(SayReleased);
  cp::SetOrderlyEndHook(Orderly);
  for (int sig : {SIGHUP, SIGTERM}) {
    raise(sig);
    if (!cp::TakeOrderlyEndRequest()) std::_Exit(2);
    if (cp::TakeOrderlyEndRequest()) std::_Exit(3);  // taken once
    pollfd p{cp::WakeReadFd(), POLLIN, 0};
    if (poll(&p, 1, 0) != 1) std::_Exit(4);
    char sink[16];
    while (read(cp::WakeReadFd(), sink, sizeof sink) > 0) {
    }
  }
  if (cp::OrderlyEndHook() != Orderly || orderlyCalled) std::_Exit(5);
  cp::SetOrderlyEndHook(nullptr);
  constexpr char ok[] = "still running\n";
  [[maybe_unused]] ssize_t n = write(2, ok, sizeof ok - 1);
  std::_Exit(0);
}

TEST(ExitGuards, OrderlyEndIsARequestNotAnEnd) {
  EXPECT_EXIT(AskForOrderlyEnds(), testing::ExitedWithCode(0), "^still running\n$");
}

// A main thread that never comes back to the key wait (a write that hangs)
// must not make the program deaf: a second request ends it at once, and
// without one the alarm does, each time with the lines released.
TEST(ExitGuards, ASecondRequestEndsAtOnce) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        cp::AddReleaseHook(SayReleased);
        cp::SetOrderlyEndHook(Orderly);
        raise(SIGHUP);   // noted; nobody takes it
        raise(SIGTERM);  // ends
        std::_Exit(7);
      },
      testing::KilledBySignal(SIGTERM), "^lines released\n$");
}

TEST(ExitGuards, AnOrderlyEndThatNeverComesIsEndedByTheAlarm) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        cp::AddReleaseHook(SayReleased);
        cp::SetOrderlyEndHook(Orderly);
        raise(SIGTERM);
        poll(nullptr, 0, -1);  // stuck for ever, far from any key wait
        std::_Exit(7);
      },
      testing::KilledBySignal(SIGTERM), "lines released\nThe orderly end did not come in time; ended without it.");
}

// An orderly end that takes too long (the save hangs) ends too.
TEST(ExitGuards, AStuckOrderlyEndIsEndedByTheAlarm) {
  EXPECT_EXIT(
      {
        cp::InstallExitGuards();
        cp::AddReleaseHook(SayReleased);
        cp::SetOrderlyEndHook(Orderly);
        raise(SIGTERM);
        if (!cp::TakeOrderlyEndRequest()) std::_Exit(8);
        alarm(1);  // stands for kOrderlyEndSaveSeconds, which is armed when the request is taken
        poll(nullptr, 0, -1);
        std::_Exit(7);
      },
      testing::KilledBySignal(SIGTERM), "The orderly end did not come in time");
}

// The terminal's restore writes to the terminal, and that write can block
// (a stopped terminal, a full pty, a hung serial console): whatever comes
// after it may never run. So the keying lines go free first. A restore
// that ends the process stands here for one that never returns.
void RestoreThatNeverReturns() {
  constexpr char text[] = "terminal restored\n";
  [[maybe_unused]] ssize_t n = write(2, text, sizeof text - 1);
  _exit(9);
}
void NoPresent() {}
bool NoKey(int, uint16_t*) { return false; }
constexpr cp::Backend kHangingTerminal{"hanging", NoPresent, NoKey, RestoreThatNeverReturns};

TEST(ExitGuards, TheLinesAreReleasedBeforeTheTerminalIsRestored) {
  struct {
    const char* name;
    void (*end)();
  } cases[] = {
      {"Fatal", [] { cp::Fatal("Disk full while saving"); }},
      {"normal end", [] { std::exit(0); }},
      {"SIGTERM", [] { raise(SIGTERM); }},
      {"SIGSEGV", [] { raise(SIGSEGV); }},
      {"uncaught exception", [] { std::thread([] { throw std::runtime_error("boom"); }).join(); }},
      {"orderly end overdue",
       [] {
         cp::SetOrderlyEndHook(Orderly);
         raise(SIGTERM);
         raise(SIGALRM);  // stands for the alarm running out
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          cp::InstallExitGuards();
          cp::BindBackend(&kHangingTerminal);
          cp::AddReleaseHook(SayReleased);
          c.end();
          std::_Exit(7);  // not reached
        },
        testing::ExitedWithCode(9), "^lines released\nterminal restored\n$");
  }
}

}  // namespace
