#include "korvant/state/bandlog.h"
#include "korvant/data/logfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "console/platform/backend.h"
#include "console/platform/files.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

namespace files = console::platform::files;
using testsupport::ScratchDir;

std::string Bytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// A logged QSO n with its fields all different, so that a byte in the wrong
// place shows.
QsoRecord Logged(int n, int modeIndex = kSsb) {
  QsoRecord r{};
  SetText(r.number, NumberText(n));
  SetText(r.date, "060626");
  SetText(r.time, "1200");
  SetText(r.call, "QX" + std::to_string(n) + "AB");
  SetText(r.rstSent, DefaultReport(modeIndex));
  SetText(r.rstRcvd, "57 ");
  SetText(r.serialRcvd, PadSerial(std::to_string(n % 1000)));
  SetText(r.mode, ModeLabel(modeIndex));
  SetText(r.locator, "JO59JX");
  r.points = static_cast<int16_t>(100 + n);
  return r;
}

std::string LogOf(int count, int lastMode = kSsb) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += Bytes(Logged(n, n == count ? lastMode : kSsb));
  return bytes;
}

struct LogFileTest : ::testing::Test {
  ScratchDir dir;
  void SetUp() override {
    contest = ContestParameters{};
    contest.baseName = "MYLOG";
    contest.bandIndex = 2;
    logFileState = LogFileState{};
    qsoTable.modeIndex = kSsb;
    CreateRecordTable();
  }
  std::string Disk(const std::string& name = "MYLOG.144") { return files::ReadAll(name).value_or("<missing>"); }
};

TEST_F(LogFileTest, FileNamesComeFromTheBand) {
  EXPECT_EQ(LogFileName("MYLOG", 2), "MYLOG.144");
  EXPECT_EQ(LogFileName("MYLOG", 4), "MYLOG.1G2");
  EXPECT_EQ(LogFileName("MYLOG", 8), "MYLOG.10G");
  EXPECT_EQ(CurrentLogFileName(), "MYLOG.144");
}

TEST_F(LogFileTest, StoreRecordWritesQsoKAtRecordKMinusOne) {
  Qso(1) = Logged(1);
  StoreRecord(1);  // the file does not exist yet
  EXPECT_EQ(Disk(), Bytes(Logged(1)));

  Qso(2) = Logged(2);
  StoreRecord(2);
  Qso(1) = Logged(1, kCw);  // an older QSO corrected and completed again
  StoreRecord(1);
  EXPECT_EQ(Disk(), Bytes(Logged(1, kCw)) + Bytes(Logged(2)));
}

TEST_F(LogFileTest, SaveAndLoadRoundTripByteForByte) {
  for (int n = 1; n <= 1234; ++n) Qso(n) = Logged(n);
  qsoTable.newNumber = 1235;
  SaveLog();
  std::string saved = Disk();
  EXPECT_EQ(saved.size(), 71572u);
  EXPECT_EQ(saved.substr(0, 58), Bytes(Logged(1))) << "QSO 1 is record 0";

  CreateRecordTable();
  LoadResult r = LoadLog();
  EXPECT_TRUE(r.fileFound);
  EXPECT_EQ(r.recordsLoaded, 1234);
  EXPECT_FALSE(NeedsNotice(r));
  EXPECT_EQ(qsoTable.newNumber, 1235);
  EXPECT_EQ(qsoTable.currentNumber, 1235);
  EXPECT_EQ(Bytes(Qso(1234)), Bytes(Logged(1234)));
  std::filesystem::remove("MYLOG.144");
  SaveLog();
  EXPECT_EQ(Disk(), saved);
}

TEST_F(LogFileTest, LoadTakesTheLastQsosModeForTheNewOne) {
  files::Replace("MYLOG.144", LogOf(3, kCw));
  LoadLog();
  EXPECT_EQ(qsoTable.modeIndex, kCw);
  EXPECT_EQ(Text(Qso(4).rstSent), "599");
  EXPECT_EQ(Text(Qso(4).rstRcvd), "599");
  EXPECT_EQ(Text(Qso(4).number), "   4");
  EXPECT_TRUE(IsEmpty(Qso(4).call));
}

TEST_F(LogFileTest, MissingLogStartsEmpty) {
  LoadResult r = LoadLog();
  EXPECT_FALSE(r.fileFound);
  EXPECT_EQ(qsoTable.newNumber, 1);
  EXPECT_EQ(Text(Qso(1).rstSent), "59 ");
  EXPECT_FALSE(files::Exists("MYLOG.144")) << "loading creates nothing";
}

TEST_F(LogFileTest, LogLongerThanTheTableLoadsToTheCapacityAndKeepsTheRest) {
  std::string five = LogOf(5);
  files::Replace("MYLOG.144", five);
  CreateRecordTable(3);
  LoadResult r = LoadLog();
  EXPECT_EQ(r.recordsInFile, 5);
  EXPECT_EQ(r.recordsLoaded, 3);
  ASSERT_TRUE(NeedsNotice(r));
  EXPECT_NE(LoadNotice(r, "MYLOG.144").find("5 QSOs"), std::string::npos) << LoadNotice(r, "MYLOG.144");
  EXPECT_FALSE(HasRoomForQso());

  Qso(2) = Logged(2, kCw);  // a correction in the loaded part
  SaveLog();
  EXPECT_EQ(Disk(), five.substr(0, 58) + Bytes(Logged(2, kCw)) + five.substr(116));
}

TEST_F(LogFileTest, StrayBytesOfACutShortWriteAreReported) {
  std::string cut = LogOf(2) + Bytes(Logged(3)).substr(0, 17);
  files::Replace("MYLOG.144", cut);
  LoadResult r = LoadLog();
  EXPECT_EQ(r.recordsLoaded, 2);
  EXPECT_EQ(r.strayBytes, 17u);
  ASSERT_TRUE(NeedsNotice(r));
  EXPECT_NE(LoadNotice(r, "MYLOG.144").find("17 bytes"), std::string::npos);
  EXPECT_EQ(qsoTable.newNumber, 3);
  EXPECT_NE(LoadNotice(r, "MYLOG.144").find("kept"), std::string::npos) << LoadNotice(r, "MYLOG.144");
  // The next QSO takes the place of the broken one.
  Qso(3) = Logged(3);
  StoreRecord(3);
  EXPECT_EQ(Disk(), LogOf(3));
  // The bytes are no QSO but may be most of one: the rewrite at the quit
  // keeps them behind the records, where the next start finds them again.
  qsoTable.newNumber = 4;
  Qso(4) = Logged(4);
  SaveLog();
  EXPECT_EQ(Disk(), LogOf(3) + cut.substr(116));
  r = LoadLog();
  EXPECT_EQ(r.recordsLoaded, 3);
  EXPECT_EQ(r.strayBytes, 17u);
  SaveLog();
  EXPECT_EQ(Disk(), LogOf(3) + cut.substr(116)) << "the same again: nothing grows, nothing is lost";
  // Behind the records that did not fit the table as well.
  files::Replace("MYLOG.144", LogOf(5) + cut.substr(116));
  CreateRecordTable(3);
  r = LoadLog();
  EXPECT_EQ(r.strayBytes, 17u);
  SaveLog();
  EXPECT_EQ(Disk(), LogOf(5) + cut.substr(116));

  LogContents parsed = ParseLog(cut);
  EXPECT_EQ(parsed.records.size(), 2u);
  EXPECT_EQ(parsed.strayBytes, 17u);
}

TEST_F(LogFileTest, ChangeBandCreatesTheLogAndLoadsIt) {
  files::Replace("MYLOG.432", LogOf(2, kCw));
  for (int n = 1; n <= 4; ++n) Qso(n) = Logged(n);
  qsoTable.newNumber = 5;

  LoadBandLog(3);
  EXPECT_EQ(contest.bandIndex, 3);
  EXPECT_EQ(qsoTable.newNumber, 3);
  EXPECT_EQ(Bytes(Qso(2)), Bytes(Logged(2, kCw)));
  EXPECT_TRUE(IsEmpty(Qso(3).call)) << "the table is made anew, nothing of 144 MHz stays";

  LoadResult r = LoadBandLog(8);
  EXPECT_FALSE(NeedsNotice(r));
  EXPECT_EQ(Disk("MYLOG.10G"), "");
  EXPECT_EQ(qsoTable.newNumber, 1);
  EXPECT_EQ(qsoTable.modeIndex, kCw) << "an empty log leaves the mode in use";
}

// A directory where the log should be makes every operation fail, also for
// root, who is not stopped by permissions.
using LogFileDeathTest = LogFileTest;

// A backend that says on stderr when it gives the terminal back.
void SayRestored() {
  static const char kText[] = "[terminal restored]\n";
  [[maybe_unused]] ssize_t n = ::write(2, kText, sizeof kText - 1);
}
void PresentNothing() {}
bool NoKey(int, uint16_t*) { return false; }
constexpr console::platform::Backend kWatchedBackend{"watched", PresentNothing, NoKey, SayRestored};

TEST_F(LogFileDeathTest, FileErrorsEndTheProgram) {
  std::filesystem::create_directory("MYLOG.144");
  EXPECT_DEATH(
      {
        console::platform::BindBackend(&kWatchedBackend);
        StoreRecord(1);
      },
      "terminal restored.*I/O error.*MYLOG\\.144");
  Qso(1) = Logged(1);
  qsoTable.newNumber = 2;
  EXPECT_DEATH(StoreRecord(1), "I/O error.*MYLOG\\.144");
  EXPECT_DEATH(SaveLog(), "I/O error.*MYLOG\\.144");
  EXPECT_DEATH(LoadLog(), "I/O error.*MYLOG\\.144");
  std::filesystem::create_directories("MYLOG.432/x");
  EXPECT_DEATH(LoadBandLog(3), "I/O error.*MYLOG\\.432");
  // The empty log of a new band cannot be made in a directory that is gone.
  EXPECT_DEATH(
      {
        std::filesystem::create_directory("gone");
        std::filesystem::current_path("gone");
        std::filesystem::remove("../gone");
        LoadBandLog(5);
      },
      "I/O error.*MYLOG\\.2G3");
}

}  // namespace
}  // namespace korvant
