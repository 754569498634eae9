// One writer per band log: a log another process holds is refused with its
// name and number and left as it was; the lock goes with its holder, and a
// band change moves it.
#include "korvant/state/loglock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>

#include "console/platform/files.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

namespace files = console::platform::files;

// Another process that holds the file's flock until it is killed.
struct OtherHolder {
  pid_t pid = -1;
  explicit OtherHolder(const char* file) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      int fd = open(file, O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      [[maybe_unused]] ssize_t w = write(ready[1], "L", 1);
      pause();
      _exit(0);
    }
    char held = 0;
    if (read(ready[0], &held, 1) != 1) std::abort();
    close(ready[0]);
    close(ready[1]);
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OtherHolder() { Kill(); }
};

class LogLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseLogLocks(); }
  void TearDown() override { ReleaseLogLocks(); }
  testsupport::ScratchDir dir_;
};

TEST_F(LogLockTest, ALogHeldByAnotherProcessIsRefusedWithItsNameAndLeftAlone) {
  files::Replace("TEST.144", "two QSOs worth");
  OtherHolder other("TEST.144");
  std::optional<std::string> refusal = TakeLogLock("test.144");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "TEST.144 is being logged by korvant_tests (process " + std::to_string(other.pid) + ")");
  EXPECT_FALSE(HoldsLogLock("TEST.144"));
  EXPECT_EQ(files::ReadAll("TEST.144"), "two QSOs worth");
}

TEST_F(LogLockTest, TheLockGoesWithItsHolderEvenOnKillDashNine) {
  files::CreateEmpty("TEST.144");
  OtherHolder other("TEST.144");
  EXPECT_TRUE(TakeLogLock("TEST.144"));
  other.Kill();
  EXPECT_EQ(TakeLogLock("TEST.144"), std::nullopt);
  EXPECT_TRUE(HoldsLogLock("TEST.144"));
  // and now the other one is refused
  int fd = open("TEST.144", O_RDONLY);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

TEST_F(LogLockTest, AMissingLogIsCreatedEmptyAndHeld) {
  EXPECT_EQ(TakeLogLock("NEW.432"), std::nullopt);
  EXPECT_EQ(files::Size("NEW.432"), 0u);
  EXPECT_TRUE(HoldsLogLock("new.432"));
  // A log replaced by a rename is another file: the lock is not on it.
  files::Replace("NEW.432", "x");
  EXPECT_FALSE(HoldsLogLock("NEW.432"));
}

TEST_F(LogLockTest, ABandChangeMovesTheLockAndARefusedOneKeepsTheOld) {
  files::CreateEmpty("TEST.432");
  ASSERT_EQ(TakeLogLock("TEST.144"), std::nullopt);
  {
    OtherHolder other("TEST.432");
    EXPECT_TRUE(TakeNextLogLock("TEST.432"));
    EXPECT_TRUE(HoldsLogLock("TEST.144"));
  }
  ASSERT_EQ(TakeNextLogLock("TEST.432"), std::nullopt);
  EXPECT_TRUE(HoldsLogLock("TEST.144"));  // both until the change is done
  CommitLogLock();
  EXPECT_TRUE(HoldsLogLock("TEST.432"));
  int fd = open("TEST.144", O_RDONLY);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the old band is free for another station";
  close(fd);
}

// A FIFO would block the open or the read for ever; a link to a missing file
// cannot be created through.
TEST_F(LogLockTest, NoFilesAreRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo("FIFO.144", 0644), 0);
  ASSERT_EQ(symlink("gone/LOG.144", "LINK.144"), 0);
  EXPECT_EXIT(
      {
        alarm(5);
        auto fifo = TakeLogLock("FIFO.144");
        auto link = TakeLogLock("LINK.144");
        std::fprintf(stderr, "%s|%s", fifo.value_or("").c_str(), link.value_or("").c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^FIFO.144 is not a regular file: it cannot be a log\\|LINK.144 is a symbolic link to a missing file$");
  EXPECT_FALSE(std::filesystem::exists("gone"));
}

// A band change to a file larger than any log is refused before the log
// is read, and the band stays as it is.
TEST_F(LogLockTest, AFileLargerThanALogIsRefused) {
  std::ofstream("HUGE.144").close();
  ASSERT_EQ(truncate("HUGE.144", 580000), 0);
  EXPECT_EQ(TakeNextLogLock("HUGE.144"), "HUGE.144 is larger than a log can be (580000 bytes)");
  ASSERT_EQ(truncate("HUGE.144", 579999), 0);  // 9999 QSOs and a cut-short one
  EXPECT_EQ(TakeNextLogLock("HUGE.144"), std::nullopt);
}

}  // namespace
}  // namespace korvant
