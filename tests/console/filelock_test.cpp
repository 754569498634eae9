#include "console/platform/filelock.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "tests/scratch_dir.h"

namespace console::platform {
namespace {

std::atomic<int> lockWaits{0};

class FileLockTest : public testing::Test {
 protected:
  void SetUp() override {
    lockWaits = 0;
    SetLockWaitHook([](std::string_view) { ++lockWaits; });
  }
  void TearDown() override { SetLockWaitHook(nullptr); }
  testsupport::ScratchDir dir_;
};

TEST_F(FileLockTest, TheLockFileIsHiddenBesideTheFileInUpperCase) {
  EXPECT_EQ(LockFileName("CALL_LOC.DAT"), ".CALL_LOC.DAT.LCK");
  EXPECT_EQ(LockFileName("call_loc.dat"), ".CALL_LOC.DAT.LCK");
  EXPECT_EQ(LockFileName("sub/a.dat"), "sub/.A.DAT.LCK");
  EXPECT_EQ(LockFileName("/x/y/B"), "/x/y/.B.LCK");
}

// flock excludes another open of the file in the same process as it does
// another process: the holder here is a second lock record.
TEST_F(FileLockTest, AHeldLockIsRefusedAfterTheWaitAndTakenOnceReleased) {
  FileLock held, other;
  ASSERT_FALSE(LockFile("A.DAT", held, 0));
  EXPECT_TRUE(std::filesystem::exists(".A.DAT.LCK"));
  files::IoFailure f = LockFile("a.dat", other, 30);
  EXPECT_EQ(f.err, EWOULDBLOCK);
  EXPECT_EQ(other.fd, -1);
  EXPECT_EQ(lockWaits, 1) << "told once that it waits";
  UnlockFile(held);
  EXPECT_FALSE(std::filesystem::exists(".A.DAT.LCK")) << "the lock file outlived its lock";
  ASSERT_FALSE(LockFile("A.DAT", other, 0));
  UnlockFile(other);
  UnlockFile(other);  // twice is harmless
}

// A lock file left by a killed holder locks nobody out.
TEST_F(FileLockTest, ALockFileLeftBehindIsTakenOver) {
  testsupport::WriteFile(".A.DAT.LCK", "");
  FileLock lock;
  ASSERT_FALSE(LockFile("A.DAT", lock, 0));
  EXPECT_EQ(lockWaits, 0);
  UnlockFile(lock);
  EXPECT_FALSE(std::filesystem::exists(".A.DAT.LCK"));
}

// A waiter goes on once the holder lets go, holding the lock file of that
// name (the holder's own was removed), so that a newcomer is kept out.
TEST_F(FileLockTest, AWaiterTakesTheLockWhenTheHolderLetsGo) {
  FileLock held;
  ASSERT_FALSE(LockFile("A.DAT", held, 0));
  std::atomic<bool> taken{false};
  FileLock waiter;
  std::thread t([&] {
    files::IoFailure f = LockFile("A.DAT", waiter, 60000);
    taken = !f;
  });
  while (lockWaits == 0) std::this_thread::yield();
  UnlockFile(held);
  t.join();
  ASSERT_TRUE(taken);
  FileLock newcomer;
  EXPECT_EQ(LockFile("A.DAT", newcomer, 0).err, EWOULDBLOCK);
  UnlockFile(waiter);
}

}  // namespace
}  // namespace console::platform
