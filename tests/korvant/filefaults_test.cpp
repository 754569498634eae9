// A log that cannot be written during the contest: the QSO stays on the
// entry line with the error in a box, nothing is counted, and it is logged
// with its own time once the log can be written again.
#include "korvant/app/filefaults.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>

#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/data/dbline.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/logfile.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/data/country.h"
#include "korvant/app/setupfile.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;
namespace cp = console::platform;
using console::platform::headless::PushKey;
using console::platform::headless::PushKeys;
using console::platform::headless::PushText;

// A disk that is full for this process: no regular file may grow (the
// write fails with EFBIG, as it would with ENOSPC), until room is made.
struct FullDisk {
  rlimit before{};
  FullDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit none = before;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  void MakeRoom() { setrlimit(RLIMIT_FSIZE, &before); }
  ~FullDisk() { MakeRoom(); }
};

class StoreFailureTest : public RunTest {
 protected:
  static void TypeQso() {
    PushText("DL1ABC");
    PushKeys({key::Enter, key::Enter, key::Enter});
    PushText("5");
    PushKey(key::Enter);
    PushText("JO62QM");
    PushKey(key::Enter);
  }
  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= cp::kRows; ++row)
      if (hl::RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(StoreFailureTest, TheBoxNamesTheError) {
  FullDisk full;
  TypeQso();
  RunLoop();  // the keys run out while the box waits
  EXPECT_TRUE(ScreenShows("I/O error 27 (File too large) in write of TEST.144")) << hl::RowText(12);
  EXPECT_TRUE(ScreenShows("The QSO stays on the line"));
}

TEST_F(StoreFailureTest, TheQsoStaysOnTheLineAndNothingIsCounted) {
  FullDisk full;
  TypeQso();
  PushKey(key::Esc);  // leaves the box; then the keys run out in the locator field
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 1);
  EXPECT_EQ(qsoTable.currentNumber, 1);
  EXPECT_EQ(logWindow.entryRow, 1);
  EXPECT_EQ(stats.totalScore, 0);
  EXPECT_EQ(stats.ssbCount, 0);
  EXPECT_EQ(editor.field, Field::Locator);
  EXPECT_EQ(Text(Qso(1).call), "DL1ABC");
  EXPECT_EQ(LineAt(1, 8, 6), "DL1ABC");
  EXPECT_EQ(LineAt(1, 41, 6), "JO62QM");
  EXPECT_FALSE(ScreenShows("I/O error"));
}

TEST_F(StoreFailureTest, EnterLogsItOnceTheLogCanBeWrittenWithTheTimeItWasMade) {
  FullDisk full;
  TypeQso();
  PushKey(key::Esc);
  RunLoop();
  full.MakeRoom();
  cp::AdvanceClockMs(5 * 60 * 1000);  // the operator took five minutes to make room
  PushKey(key::Enter);  // the call field, the QSO complete: logged
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(stats.ssbCount, 1);
  // JO60AA to JO62QM is 293 km (the distance a hand calculation gives).
  EXPECT_EQ(stats.totalScore, 293);
  EXPECT_EQ(Text(Qso(1).time), "1200");
  std::optional<std::string> log = files::ReadAll("TEST.144");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), kQsoRecordBytes);
  QsoRecord stored{};
  std::memcpy(&stored, log->data(), kQsoRecordBytes);
  EXPECT_EQ(Text(stored.call), "DL1ABC");
  EXPECT_EQ(Text(stored.time), "1200");
}

TEST_F(StoreFailureTest, AnOrderlyEndWritesTheQsoStillOnTheLine) {
  FullDisk full;
  TypeQso();
  PushKey(key::Esc);
  RunLoop();
  full.MakeRoom();
  SaveLog();
  EXPECT_EQ(files::Size("TEST.144"), kQsoRecordBytes);
}

// Without the lock the store takes it first: a log another process holds is
// refused like a full disk, and the QSO waits on the line.
TEST_F(StoreFailureTest, ALogHeldElsewhereIsNotWritten) {
  files::CreateEmpty("TEST.144");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open("TEST.144", O_RDONLY);
    flock(fd, LOCK_EX);
    [[maybe_unused]] ssize_t w = write(ready[1], "L", 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  close(ready[1]);
  TypeQso();
  RunLoop();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(ScreenShows("TEST.144 is being logged by")) << hl::RowText(12);
  EXPECT_TRUE(ScreenShows("(process " + std::to_string(child) + ")"));
  EXPECT_EQ(files::Size("TEST.144"), 0u);
  EXPECT_EQ(qsoTable.newNumber, 1);
}

// Ctrl-D on a set-up file that cannot be written: told, and not "saved".
TEST_F(StoreFailureTest, ASetupFileThatCannotBeWrittenIsNotReportedSaved) {
  std::filesystem::create_directory("DEFAULT.SET");
  PushKey(key::Esc);
  SaveDefaultSetup();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_FALSE(ScreenShows("SAVED")) << hl::RowText(19);
  std::filesystem::remove("DEFAULT.SET");
  SaveDefaultSetup();
  EXPECT_TRUE(ScreenShows("START SETUP SAVED -> DEFAULT.SET")) << hl::RowText(19);
}

// Whatever the length of the longest line, odd or even, the box keeps a
// blank between it and the frame on both sides.
TEST_F(StoreFailureTest, AProblemBoxKeepsABlankBesideTheFrameOnBothSides) {
  for (const std::string& line : {std::string(46, 'E'), std::string(47, 'O'), std::string(76, 'W')}) {
    cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
    cp::ClearWindow();
    EXPECT_THROW(ShowProblems({line}), hl::OutOfKeys);  // read while it waits for its key
    std::string row = hl::RowText(11);
    size_t left = row.find('\xBA');
    ASSERT_NE(left, std::string::npos) << row;
    EXPECT_EQ(row.substr(left, line.size() + 4), "\xBA " + line + " \xBA") << line.size() << "\n" << row;
    console::ResetDialogStack();
  }
}

// The data files are read whole: a device in a file's place (the
// never-ending /dev/zero) or a file larger than its format can hold ends the
// start with a message naming it, before it has taken the memory.
void WriteFileOfSize(const std::string& name, uint64_t size) {
  std::ofstream(name, std::ios::binary) << std::string(size, '\n');
}

struct BoundedReader {
  const char* file;
  uint64_t bound;  // the most the format holds, worked out by hand
  std::function<void()> read;
};

std::vector<BoundedReader> BoundedReaders() {
  return {
      {"CALL_LOC.DAT", uint64_t{4} << 20, [] { LoadDatabase(DbaseMode::AU); }},
      {"MYLOG.144", 9999 * 58 + 57, [] { (void)ReadLogFile("MYLOG.144"); }},  // QSO 9999 and a cut-short one
      {"MYLOG.NOT", 1 << 20, [] {
         NotebookTable t;
         (void)ReadNotebook("MYLOG", t);
       }},
      {"MYLOG.PAR", 64 << 10, [] {
         ContestParameters p;
         p.baseName = "MYLOG";
         (void)ReadParameters(p);
       }},
      {"EU_CTY.DAT", 1 << 20, [] { (void)LoadCountryTable(); }},
      {"DEFAULT.SET", 64 << 10, [] { ReadSetupFile("DEFAULT.SET"); }},
  };
}


TEST(FileBoundsDeathTest, ADeviceOrAFileTooLargeForItsFormatIsRefusedWithItsName) {
  for (const BoundedReader& r : BoundedReaders()) {
    testsupport::ScratchDir dir;
    const std::string name = r.file;
    ASSERT_EQ(symlink("/dev/zero", r.file), 0);
    EXPECT_EXIT(
        {
          alarm(10);  // a read without end dies of SIGALRM, not of the exit below
          r.read();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "I/O error 22 \\(Invalid argument\\) in read \\(not a regular file\\) of " + name)
        << name;
    ASSERT_EQ(unlink(r.file), 0);
    WriteFileOfSize(name, r.bound + 1);
    EXPECT_EXIT(r.read(), ::testing::ExitedWithCode(1), "I/O error 27 \\(File too large\\) in read of " + name)
        << name;
  }
}

// The bound is the format's: a file of that size is read.
TEST(FileBounds, TheLargestFileAFormatHoldsIsRead) {
  testsupport::ScratchDir dir;
  WriteFileOfSize("MYLOG.144", 9999 * 58 + 57);
  std::optional<LogContents> log = ReadLogFile("MYLOG.144");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->records.size(), 9999u);
  EXPECT_EQ(log->strayBytes, 57u);
  WriteFileOfSize("MYLOG.NOT", 1 << 20);
  NotebookTable t;
  EXPECT_TRUE(ReadNotebook("MYLOG", t));
  WriteFileOfSize("CALL_LOC.DAT", uint64_t{4} << 20);
  EXPECT_TRUE(files::ReadAll("CALL_LOC.DAT", calldb::kMaxDbFileBytes).has_value());
}

}  // namespace
}  // namespace korvant::testing
