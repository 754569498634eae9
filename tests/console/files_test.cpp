#include "console/platform/files.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/child_process.h"
#include "tests/scratch_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace console::platform::files {
namespace {

// Every test runs in a fresh directory of its own, removed afterwards.
class FilesTest : public testing::Test {
 protected:

  // The entries of the directory as readdir gives them, hidden ones too.
  static std::vector<std::string> Listing() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (const dirent* e = readdir(d))
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    return names;
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  testsupport::ScratchDir dir_;
};

TEST_F(FilesTest, NamesAreFoundWithoutRegardToCase) {
  Write("contest.par", "p");
  Write("Mixed.Log", "m");
  EXPECT_EQ(Resolve("CONTEST.PAR"), "contest.par");
  EXPECT_EQ(Resolve("mixed.LOG"), "Mixed.Log");
  EXPECT_EQ(Resolve("NEW.DAT"), "NEW.DAT");  // missing: created as named
  EXPECT_TRUE(Exists("Contest.Par"));
  EXPECT_FALSE(Exists("CONTEST.144"));
  EXPECT_EQ(Size("CONTEST.PAR"), 1u);
  EXPECT_EQ(Size("CONTEST.144"), std::nullopt);
  EXPECT_EQ(ReadAll("MIXED.LOG"), "m");
  EXPECT_EQ(ReadAll("MISSING.DAT"), std::nullopt);

  Write("X.DAT", "upper");
  Write("x.dat", "lower");
  EXPECT_EQ(Resolve("x.dat"), "x.dat");  // an exact match wins
  EXPECT_EQ(Resolve("X.DAT"), "X.DAT");

  std::filesystem::create_directory("sub");
  Write("sub/inner.txt", "i");
  EXPECT_EQ(Resolve("sub/INNER.TXT"), "sub/inner.txt");
  EXPECT_EQ(Resolve("nodir/A.DAT"), "nodir/A.DAT");
}

TEST_F(FilesTest, ReplaceWritesThroughATemporaryAndKeepsTheEntry) {
  Replace("LOG.144", "first");
  EXPECT_EQ(ReadAll("LOG.144"), "first");
  EXPECT_EQ(Listing(), std::vector<std::string>{"LOG.144"});

  // An existing file in another case is replaced, not joined by a twin,
  // and keeps its permissions.
  Write("call_loc.dat", "old");
  chmod("call_loc.dat", 0640);
  Replace("CALL_LOC.DAT", std::string("new\0bytes", 9));
  EXPECT_EQ(ReadAll("call_loc.dat"), std::string("new\0bytes", 9));
  struct stat st{};
  ASSERT_EQ(stat("call_loc.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names = Listing();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LOG.144", "call_loc.dat"}));

  CreateEmpty("log.144");
  EXPECT_EQ(Size("LOG.144"), 0u);
  EXPECT_EQ(Listing().size(), 2u);
}

TEST_F(FilesTest, PositionedWritesAndAppends) {
  WriteAt("REC.DAT", 4, "BB");  // missing: created, the gap reads as zeros
  EXPECT_EQ(ReadAll("REC.DAT"), std::string("\0\0\0\0BB", 6));
  WriteAt("rec.dat", 0, "AAAA");
  WriteAt("REC.DAT", 2, "c");
  EXPECT_EQ(ReadAll("REC.DAT"), "AAcABB");
  WriteAt("REC.DAT", 6, "DD");
  EXPECT_EQ(ReadAll("REC.DAT"), "AAcABBDD");
  EXPECT_EQ(Listing(), std::vector<std::string>{"REC.DAT"});

  Append("NOTES.NOT", "one\r\n");
  Append("notes.not", "two\r\n");
  EXPECT_EQ(ReadAll("NOTES.NOT"), "one\r\ntwo\r\n");
}

TEST_F(FilesTest, TextLines) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"mixed, last line without end", "a\r\nb\nc", {"a", "b", "c"}},
      {"empty lines count", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
      {"^Z at the end is dropped", "a\r\nb\r\n\x1A", {"a", "b"}},
      {"^Z alone", "\x1A", {}},
      {"^Z inside stays", "a\x1A" "b\r\n", {"a\x1A" "b"}},
      {"a lone CR inside stays", "a\rb\r\n", {"a\rb"}},
      {"a CR cut short at the end", "a\r\nb\r", {"a", "b"}},
      {"CP437 bytes pass", "\x8E\xDB\r\n", {"\x8E\xDB"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.what;
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

TEST_F(FilesTest, FindMatchesLikeDirInDirectoryOrder) {
  for (const char* name : {"c1.par", "C2.PAR", "c1.parx", "contest.144", "contest.432", "README",
                           "notes", "x.set", ".hidden.par"})
    Write(name, "");
  std::filesystem::create_directory("dir.par");

  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.PAR", {"c1.par", "C2.PAR"}},
      {"*.par", {"c1.par", "C2.PAR"}},
      {"CONTEST.*", {"contest.144", "contest.432"}},
      {"*.4??", {"contest.432"}},
      {"C?.PAR", {"c1.par", "C2.PAR"}},
      {"*.", {"README", "notes"}},
      {"*.*", {"c1.par", "C2.PAR", "c1.parx", "contest.144", "contest.432", "README", "notes", "x.set"}},
      {"*.SET", {"x.set"}},
      {"*.DAT", {}},
  };
  const std::vector<std::string> order = Listing();
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : order)
      if (std::find(c.names.begin(), c.names.end(), name) != c.names.end()) expected.push_back(name);
    EXPECT_EQ(Find(c.pattern), expected) << c.pattern;
  }
}

TEST_F(FilesTest, FreeSpaceIsThatOfTheCurrentFileSystem) {
  // What df says is free for an ordinary user here.
  FILE* df = popen("df -B1 --output=avail . | tail -1", "r");
  ASSERT_NE(df, nullptr);
  unsigned long long expected = 0;
  ASSERT_EQ(std::fscanf(df, "%llu", &expected), 1);
  pclose(df);
  uint64_t got = FreeSpace();
  // Others may write meanwhile: within a few MB.
  EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), 64.0 * 1024 * 1024);
  EXPECT_GT(got, 0u);
}

TEST_F(FilesTest, RemoveAndRename) {
  EXPECT_EQ(TryRemove("NONE.DAT"), ENOENT);
  EXPECT_EQ(TryRename("NONE.DAT", "OTHER.DAT"), ENOENT);

  Write("a.dat", "A");
  Write("a.old", "stale");
  Rename("A.DAT", "A.OLD");  // over the existing backup, in its own case
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.old"});
  EXPECT_EQ(ReadAll("A.OLD"), "A");

  Rename("A.OLD", "B.DAT");
  EXPECT_EQ(Listing(), std::vector<std::string>{"B.DAT"});
  EXPECT_EQ(TryRemove("b.dat"), 0);
  EXPECT_TRUE(Listing().empty());
}

std::pair<int, std::string> RunInChild(void (*fn)()) { return testsupport::RunInChild(fn); }

TEST_F(FilesTest, FailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
  Write("big.dat", "old contents");
  auto [status, message] = RunInChild([] {
    // The file-size limit makes the write fail half-way (EFBIG).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    Replace("BIG.DAT", std::string(4096, 'x'));
  });
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("I/O error 27"), std::string::npos) << message;
  EXPECT_NE(message.find("in write of big.dat"), std::string::npos) << message;
  EXPECT_EQ(Listing(), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(ReadAll("big.dat"), "old contents");
}

// A name that is missing on open and present on create (a link to a
// missing file) must give an error, not spin for ever.
TEST_F(FilesTest, ALinkToAMissingFileIsAnErrorNotAHang) {
  ASSERT_EQ(symlink("nowhere/LOG.144", "LOG.144"), 0);
  auto [status, message] = RunInChild([] {
    alarm(5);  // a spinning loop dies of SIGALRM: no exit status 0
    IoFailure f = TryWriteAt("LOG.144", 0, "x");
    std::string text = IoErrorText(f, "LOG.144");
    [[maybe_unused]] ssize_t w = write(2, text.data(), text.size());
    std::exit(f.err == ENOENT ? 0 : 3);
  });
  EXPECT_EQ(status, 0) << message;
  EXPECT_EQ(message, "I/O error 2 (No such file or directory) in open of LOG.144");
}

// The kinds the start-up box tells apart: a link is judged by what it
// points at, and a link to nothing is not just a missing name.
TEST_F(FilesTest, KindOfFollowsLinksAndTellsALinkToNothing) {
  Write("log.144", "x");
  ASSERT_EQ(mkfifo("FIFO.432", 0600), 0);
  std::filesystem::create_directory("DIR.50");
  ASSERT_EQ(symlink("log.144", "LINK.144"), 0);
  ASSERT_EQ(symlink("nowhere/LOG.1G2", "LOG.1G2"), 0);
  ASSERT_EQ(symlink("FIFO.432", "LINK.432"), 0);
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"LOG.144", Kind::Regular},  // found without regard to case
      {"LINK.144", Kind::Regular},     {"FIFO.432", Kind::Other},   {"LINK.432", Kind::Other},
      {"DIR.50", Kind::Other},         {"LOG.1G2", Kind::DanglingLink}, {"LOG.2G3", Kind::Missing},
      {"nodir/LOG.144", Kind::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.name), c.kind) << c.name;
}

TEST_F(FilesTest, WriteDeniedSaysWhy) {
  Write("log.144", "x");
  EXPECT_EQ(WriteDenied("LOG.144"), 0);
  EXPECT_EQ(WriteDenied("."), 0);
  EXPECT_EQ(WriteDenied("LOG.432"), ENOENT);
  if (geteuid() != 0) {  // root may write whatever the mode says
    ASSERT_EQ(chmod("log.144", 0444), 0);
    EXPECT_EQ(WriteDenied("LOG.144"), EACCES);
  }
}

// A named pipe in a file's place (the notebook, a set-up file) has no
// writer: reading it must give an error, not wait for ever.
TEST_F(FilesTest, ANamedPipeIsAnErrorNotAHang) {
  ASSERT_EQ(mkfifo("EVHF.NOT", 0600), 0);
  auto [status, message] = RunInChild([] {
    alarm(5);  // a read that waits dies of SIGALRM: no exit status 0
    IoFailure f;
    std::optional<std::string> bytes = TryReadAll("evhf.not", f);
    std::string text = IoErrorText(f, "EVHF.NOT");
    [[maybe_unused]] ssize_t w = write(2, text.data(), text.size());
    std::exit(!bytes && f.err == EINVAL ? 0 : 3);
  });
  EXPECT_EQ(status, 0) << message;
  EXPECT_EQ(message, "I/O error 22 (Invalid argument) in read (not a regular file) of EVHF.NOT");
}

// A device or a runaway file in a data file's place is refused as it is
// found, before it has taken the memory (/dev/zero never ends), and a
// serial device is not even opened (that would raise its control lines).
TEST_F(FilesTest, OnlyARegularFileWithinTheBoundIsRead) {
  Write("EXACT.DAT", std::string(100, 'e'));
  Write("OVER.DAT", std::string(101, 'o'));
  ASSERT_EQ(symlink("/dev/zero", "ZERO.DAT"), 0);
  ASSERT_EQ(symlink("/dev/null", "NULL.DAT"), 0);
  ASSERT_EQ(symlink("/proc/self/status", "PROC.DAT"), 0);  // tells no size: read to the bound
  ASSERT_EQ(symlink("/proc/self/status", "SMALL.DAT"), 0);
  std::filesystem::create_directory("DIR.DAT");
  // A sparse file of many gigabytes takes no room on disk.
  Write("HUGE.DAT", "");
  ASSERT_EQ(truncate("HUGE.DAT", int64_t{8} << 30), 0);
  struct Case {
    const char* name;
    uint64_t maxBytes;
    int err;  // 0: read
    const char* operation;
  };
  const Case cases[] = {
      {"exact.dat", 100, 0, ""},
      {"over.dat", 100, EFBIG, "read"},
      {"zero.dat", 100, EINVAL, "read (not a regular file)"},
      {"null.dat", 100, EINVAL, "read (not a regular file)"},
      {"dir.dat", 100, EISDIR, "read"},
      {"huge.dat", kAnyFileMaxBytes, EFBIG, "read"},
      {"proc.dat", 10, EFBIG, "read"},
      {"small.dat", 1 << 20, 0, ""},
  };
  for (const Case& c : cases) {
    auto [status, message] = testsupport::RunInChild([&c] {
      alarm(5);  // a read without end dies of SIGALRM
      // A bound on the memory makes a runaway read fail fast; the
      // sanitizers' shadow memory cannot live within one.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      rlimit memory{1 << 30, 1 << 30};
      setrlimit(RLIMIT_AS, &memory);
#endif
      IoFailure f;
      std::optional<std::string> bytes = TryReadAll(c.name, f, c.maxBytes);
      std::string text = std::string(f.operation) + "|" + std::to_string(f.err) + "|" +
                         std::to_string(bytes ? bytes->size() : 0);
      [[maybe_unused]] ssize_t w = write(2, text.data(), text.size());
      std::exit(bytes.has_value() == (c.err == 0) ? 0 : 3);
    });
    EXPECT_EQ(status, 0) << c.name << ": " << message;
    if (c.err != 0) {
      EXPECT_EQ(message, std::string(c.operation) + "|" + std::to_string(c.err) + "|0") << c.name;
    }
  }
  EXPECT_EQ(ReadAll("EXACT.DAT", 100), std::string(100, 'e'));
  EXPECT_GT(ReadAll("SMALL.DAT", 1 << 20)->size(), 0u);
}

// The forms that return their error leave the old file as it was.
TEST_F(FilesTest, TryFormsReturnTheFailureAndKeepTheFile) {
  Write("big.dat", "old contents");
  auto [status, message] = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    IoFailure replaced = TryReplace("BIG.DAT", std::string(4096, 'x'));
    IoFailure written = TryWriteAt("BIG.DAT", 100, "y");
    std::string text = IoErrorText(replaced, "big.dat") + "|" + IoErrorText(written, "big.dat");
    [[maybe_unused]] ssize_t w = write(2, text.data(), text.size());
    std::exit(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(message, "I/O error 27 (File too large) in write of big.dat|I/O error 27 (File too large) in write of big.dat");
  EXPECT_EQ(Listing(), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(ReadAll("big.dat"), "old contents");
}

TEST_F(FilesTest, TryReadAllTellsMissingFromUnreadable) {
  IoFailure f;
  EXPECT_EQ(TryReadAll("NONE.CFG", f), std::nullopt);
  EXPECT_FALSE(f);
  std::filesystem::create_directory("DIR.CFG");
  EXPECT_EQ(TryReadAll("dir.cfg", f), std::nullopt);
  EXPECT_EQ(f.err, EISDIR);
  EXPECT_STREQ(f.operation, "read");
}

TEST_F(FilesTest, FailedAppendLeavesTheFileAsItWas) {
  Write("labels.qsl", "first label\r\n");
  auto [status, message] = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    Append("LABELS.QSL", std::string(4096, 'x'));
  });
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("I/O error 27"), std::string::npos) << message;
  EXPECT_EQ(ReadAll("labels.qsl"), "first label\r\n");
}

// A record written past the end that fails half-way (a full disk) must
// not leave its first half as a fragment of a record at the log's end.
TEST_F(FilesTest, FailedWritePastTheEndLeavesTheFileAsItWas) {
  Write("log.144", std::string(1000, 'r'));
  auto [status, message] = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    IoFailure f = TryWriteAt("LOG.144", 1000, std::string(58, 'n'));
    std::exit(f.err);
  });
  EXPECT_EQ(status, EFBIG) << message;
  EXPECT_EQ(ReadAll("log.144"), std::string(1000, 'r'));
}

// A kill in the middle of a Replace leaves its temporary; the next start
// removes it, and only it: not a temporary of a process still running, of
// another host sharing the directory, nor a name of another making.
TEST_F(FilesTest, StaleTemporariesOfKilledProcessesAreRemoved) {
  Write("DATA.DAT", "old");
  const pid_t killed = testsupport::KillInReplace("DATA.DAT");
  ASSERT_GT(killed, 0);
  int status = 0;
  std::vector<std::string> names = Listing();
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  const std::string stale = names[0];  // the hidden one sorts first
  const std::string prefix = ".DATA.DAT." + std::to_string(killed) + "@";
  ASSERT_EQ(stale.rfind(prefix, 0), 0u) << stale;
  const std::string rest = stale.substr(prefix.size());  // "<host>.<n>.tmp"

  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  pid_t running = fork();
  if (running == 0) {
    char c;
    close(hold[1]);
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  close(hold[0]);
  const std::vector<std::string> kept = {
      ".DATA.DAT." + std::to_string(running) + "@" + rest,     // a running process's
      ".DATA.DAT." + std::to_string(killed) + "@elsewhere." + rest.substr(rest.find('.') + 1),
      ".DATA.DAT." + std::to_string(killed) + ".0.tmp",         // no host
      ".DATA.DAT.tmp", "DB1.TMP", "notes.tmp", ".hidden",
  };
  for (const std::string& name : kept) Write(name, "k");
  EXPECT_EQ(RemoveStaleTemporaries(), 1);
  close(hold[1]);
  waitpid(running, &status, 0);
  std::vector<std::string> left = Listing();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  expected.push_back("DATA.DAT");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ReadAll("DATA.DAT"), "old");
}

using FilesDeathTest = FilesTest;

TEST_F(FilesDeathTest, FailuresEndThroughFatalIoNamingOperationAndFile) {
  std::filesystem::create_directory("SUB.DAT");
  EXPECT_EXIT(ReadAll("sub.dat"), testing::ExitedWithCode(1), "I/O error 21 \\(.*\\) in read of SUB.DAT");
  ASSERT_EQ(symlink("/dev/zero", "CALL_LOC.DAT"), 0);
  EXPECT_EXIT(ReadAll("call_loc.dat", 1000), testing::ExitedWithCode(1),
              "I/O error 22 \\(Invalid argument\\) in read \\(not a regular file\\) of CALL_LOC.DAT");
  EXPECT_EXIT(WriteAt("SUB.DAT", 0, "x"), testing::ExitedWithCode(1), "I/O error 21 .* in open of SUB.DAT");
  EXPECT_EXIT(Append("SUB.DAT", "x"), testing::ExitedWithCode(1), "in open of SUB.DAT");
  EXPECT_EXIT(Replace("SUB.DAT", "x"), testing::ExitedWithCode(1), "in rename of SUB.DAT");
  EXPECT_EXIT(Remove("GONE.DAT"), testing::ExitedWithCode(1), "I/O error 2 .* in delete of GONE.DAT");
  EXPECT_EXIT(Rename("GONE.DAT", "X.DAT"), testing::ExitedWithCode(1), "in rename of GONE.DAT");
  EXPECT_EXIT(Replace("nodir/X.DAT", "x"), testing::ExitedWithCode(1), "I/O error 2 .* in create of nodir/X.DAT");
}

}  // namespace
}  // namespace console::platform::files
