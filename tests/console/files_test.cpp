#include "console/platform/files.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace console::platform::files {
namespace {

// A death test's child ends through exit() inside the test and never reaches
// TearDown: what it created goes when its statics are destroyed.
struct ScratchDirectories {
  std::vector<std::filesystem::path> paths;
  ~ScratchDirectories() {
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove_all(p, ec);
  }
};
ScratchDirectories scratch;

// Every test runs in a fresh directory of its own, removed afterwards.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    char pattern[] = "/tmp/korvant-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    scratch.paths.push_back(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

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

  std::filesystem::path home_, dir_;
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
  struct statvfs vfs{};
  ASSERT_EQ(statvfs(".", &vfs), 0);
  uint64_t expected = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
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

// The directory is the parent's to remove.
std::pair<int, std::string> RunInChild(void (*fn)()) {
  return testsupport::RunInChild([fn] {
    scratch.paths.clear();
    fn();
  });
}

TEST_F(FilesTest, TryReplaceReportsTheFailureAndKeepsTheOldFile) {
  Write("big.dat", "old contents");
  auto [status, message] = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(TryReplace("BIG.DAT", std::string(4096, 'x')));
  });
  EXPECT_EQ(status, EFBIG);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Listing(), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(ReadAll("big.dat"), "old contents");
  EXPECT_EQ(TryReplace("BIG.DAT", "new"), 0);
  EXPECT_EQ(ReadAll("big.dat"), "new");
}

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

using FilesDeathTest = FilesTest;

TEST_F(FilesDeathTest, FailuresEndThroughFatalIoNamingOperationAndFile) {
  std::filesystem::create_directory("SUB.DAT");
  EXPECT_EXIT(ReadAll("sub.dat"), testing::ExitedWithCode(1), "I/O error 21 \\(.*\\) in read of SUB.DAT");
  EXPECT_EXIT(WriteAt("SUB.DAT", 0, "x"), testing::ExitedWithCode(1), "I/O error 21 .* in open of SUB.DAT");
  EXPECT_EXIT(Append("SUB.DAT", "x"), testing::ExitedWithCode(1), "in open of SUB.DAT");
  EXPECT_EXIT(Replace("SUB.DAT", "x"), testing::ExitedWithCode(1), "in rename of SUB.DAT");
  EXPECT_EXIT(Remove("GONE.DAT"), testing::ExitedWithCode(1), "I/O error 2 .* in delete of GONE.DAT");
  EXPECT_EXIT(Rename("GONE.DAT", "X.DAT"), testing::ExitedWithCode(1), "in rename of GONE.DAT");
  EXPECT_EXIT(Replace("nodir/X.DAT", "x"), testing::ExitedWithCode(1), "I/O error 2 .* in create of nodir/X.DAT");
}

}  // namespace
}  // namespace console::platform::files
