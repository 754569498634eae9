#include "console/platform/threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

namespace cp = console::platform;

void SayFirst() { (void)!write(2, "first\n", 6); }
void SaySecond() { (void)!write(2, "second\n", 7); }

// Asked for again and again (every install of the keyer asks), a hook still
// runs once, and the later ones first.
TEST(ThreadsDeathTest, AtExitHooksRunOnceEachInReverseOrder) {
  EXPECT_EXIT(
      {
        cp::RunAtExitOnce(SayFirst);
        cp::RunAtExitOnce(SaySecond);
        cp::RunAtExitOnce(SayFirst);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^second\nfirst\n$");
}

std::atomic<int> ran{0};
void Count() { ran.fetch_add(1); }

TEST(Threads, AJoinedThreadHasRunAndTheHandleIsEmpty) {
  ran = 0;
  cp::ThreadHandle t = cp::StartThread(Count);
  EXPECT_TRUE(t.running());
  EXPECT_FALSE(cp::IsCurrentThread(t));
  cp::JoinThread(t);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(t.running());
  cp::JoinThread(t);  // nothing left to wait for
}

}  // namespace
