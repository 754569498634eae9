#include "console/platform/system.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <chrono>
#include <thread>

#include "console/platform/clock.h"
#include "console/platform/headless.h"

namespace console::platform {
namespace {

TEST(SystemTest, LargestFreeBlockHoldsEveryTableAtItsCapacity) {
  // The call database (9000 x 16 bytes) and then the QSO table
  // (50000 + 2000 x 58 bytes) come out of it at their maxima.
  size_t block = LargestFreeBlock();
  EXPECT_GE(block / 16, 9000u);
  EXPECT_GE((block - 50000) / 58, 2000u);
}

TEST(SystemTest, RandomStaysInRangeAndReachesEveryValue) {
  EXPECT_EQ(Random(0), 0u);
  EXPECT_EQ(Random(1), 0u);
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    uint32_t r = Random(14);
    ASSERT_LT(r, 14u);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 14u);
}

TEST(SystemTest, SleepOnTheFakeClockOnlyMovesIt) {
  headless::Start();
  uint64_t start = MonotonicMs();
  int presents = headless::PresentCount();
  SleepMs(1500);
  EXPECT_EQ(MonotonicMs() - start, 1500u);
  EXPECT_EQ(NowUtc().second, 1);
  EXPECT_EQ(headless::PresentCount(), presents + 1);
}

// The process arrangements a stop meets. Each runs in a session of its own
// (as a terminal's shell has), and the process asked writes its answer
// into the pipe: '1' when a stop would happen.
enum class Arrangement {
  SessionLeader,          // a pane's command, sh -c: no job control
  OwnGroupUnderLeader,    // a job of the session's job-control shell
  InParentsGroup,         // run by a script that is such a job
  GroupWhoseMakerIsGone,  // its shell ended: an orphaned group
};

char StopAnswerIn(Arrangement a) {
  int fds[2];
  if (pipe(fds) != 0) return 'p';
  pid_t first = fork();
  if (first == 0) {
    close(fds[0]);
    auto answer = [&] {
      char c = StopWouldHappen() ? '1' : '0';
      [[maybe_unused]] ssize_t w = write(fds[1], &c, 1);
      _exit(0);
    };
    if (setsid() < 0) _exit(9);
    if (a == Arrangement::SessionLeader) answer();
    pid_t mid = fork();
    if (mid == 0) {
      setpgid(0, 0);
      if (a == Arrangement::OwnGroupUnderLeader) answer();
      pid_t leaf = fork();
      if (leaf == 0) {
        if (a == Arrangement::GroupWhoseMakerIsGone) {
          // until the group's maker has gone and another took the leaf
          for (int i = 0; i < 10000 && getpgid(getppid()) == getpgrp(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        answer();
      }
      if (a == Arrangement::GroupWhoseMakerIsGone) _exit(0);
      waitpid(leaf, nullptr, 0);
      _exit(0);
    }
    waitpid(mid, nullptr, 0);
    _exit(0);
  }
  close(fds[1]);
  char c = 't';
  pollfd p{fds[0], POLLIN, 0};
  if (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) != 1) c = 'r';
  close(fds[0]);
  waitpid(first, nullptr, 0);
  return c;
}

TEST(SystemTest, AStopWouldHappenOnlyWhereAShellOfTheSessionCanContinueIt) {
  struct Case {
    Arrangement arrangement;
    char answer;
    const char* name;
  };
  const Case cases[] = {
      {Arrangement::SessionLeader, '0', "session leader"},
      {Arrangement::OwnGroupUnderLeader, '1', "own group under the leader"},
      {Arrangement::InParentsGroup, '1', "in the group of its parent"},
      {Arrangement::GroupWhoseMakerIsGone, '0', "orphaned group"},
  };
  for (const Case& c : cases) EXPECT_EQ(StopAnswerIn(c.arrangement), c.answer) << c.name;
}

}  // namespace
}  // namespace console::platform
