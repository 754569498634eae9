#include "console/platform/filelock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(FileLockTest, OpenForFlockCreatesAMissingFileAndRefusesWhatIsNoFile) {
  LockOpen made = OpenForFlock("LOG.144");
  ASSERT_GE(made.fd, 0);
  EXPECT_EQ(made.kind, files::Kind::Regular);
  EXPECT_EQ(made.size, 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file("LOG.144")) << "a missing file is created empty";
  CloseFlocked(made.fd);
  EXPECT_EQ(made.fd, -1);

  testsupport::WriteFile("LOG.432", std::string(116, 'x'));
  LockOpen held = OpenForFlock("LOG.432");
  EXPECT_EQ(held.size, 116u);
  CloseFlocked(held.fd);

  // A pipe is refused, not waited on; a link to nowhere creates nothing at
  // its far end.
  ASSERT_EQ(mkfifo("LOG.50", 0600), 0);
  LockOpen pipe = OpenForFlock("LOG.50");
  EXPECT_EQ(pipe.fd, -1);
  EXPECT_EQ(pipe.kind, files::Kind::Other);
  ASSERT_EQ(symlink("nowhere/LOG.1G2", "LOG.1G2"), 0);
  LockOpen link = OpenForFlock("LOG.1G2");
  EXPECT_EQ(link.fd, -1);
  EXPECT_EQ(link.kind, files::Kind::DanglingLink);
  LockOpen dir = OpenForFlock("nodir/LOG.2G3");
  EXPECT_EQ(dir.fd, -1);
  EXPECT_EQ(dir.err, ENOENT);
  EXPECT_EQ(dir.kind, files::Kind::Regular) << "a plain failure is told by its errno";
}

// The holder is found only in another process: the flock of an open file of
// this process is no other station's.
TEST_F(FileLockTest, ALockHeldByAnotherProcessNamesThatProcess) {
  testsupport::WriteFile("LOG.144", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open("LOG.144", O_RDONLY);
    char ok = flock(fd, LOCK_EX) == 0 ? '1' : '0';
    [[maybe_unused]] ssize_t w = write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  // Gone at the end of the test, however it ends.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{child};
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, '1');

  LockOpen mine = OpenForFlock("LOG.144");
  ASSERT_GE(mine.fd, 0);
  EXPECT_EQ(FlockExclusive(mine.fd), EWOULDBLOCK);
  EXPECT_EQ(FlockHolder(mine.fd), child);
  EXPECT_FALSE(ProcessName(child).empty());

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  reaper.pid = 0;
  EXPECT_EQ(FlockExclusive(mine.fd), 0) << "the kernel drops the lock of a killed holder";
  EXPECT_EQ(FlockHolder(mine.fd), 0) << "this process is not another holder";
  CloseFlocked(mine.fd);
}

TEST_F(FileLockTest, IsOpenAsTellsAFileRenamedOverTheName) {
  testsupport::WriteFile("LOG.144", "old");
  LockOpen held = OpenForFlock("LOG.144");
  ASSERT_GE(held.fd, 0);
  EXPECT_TRUE(IsOpenAs(held.fd, "LOG.144"));
  ASSERT_EQ(symlink("LOG.144", "LINK.144"), 0);
  EXPECT_TRUE(IsOpenAs(held.fd, "LINK.144"));
  testsupport::WriteFile("NEW.144", "new");
  ASSERT_EQ(rename("NEW.144", "LOG.144"), 0);
  EXPECT_FALSE(IsOpenAs(held.fd, "LOG.144"));
  EXPECT_FALSE(IsOpenAs(held.fd, "GONE.144"));
  CloseFlocked(held.fd);
}

}  // namespace
}  // namespace console::platform
