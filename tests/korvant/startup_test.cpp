#include "korvant/app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "korvant/data/devicesfile.h"
#include "korvant/data/logfile.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"
#include "tests/child_process.h"

namespace korvant::testing {
namespace {

namespace files = console::platform::files;
using console::platform::headless::AttrAt;
using console::platform::headless::TextAt;

TEST(ContestNameTest, TheArgumentIsCheckedLikeATypedName) {
  struct Case {
    const char* argument;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"test", "TEST"},
      {"my_log", "MY_LOG"},
      {"abcdefghijk", "ABCDEFGH"},  // cut to eight
      {"../X", std::nullopt},       // never reaches a path
      {"/etc/x", std::nullopt},
      {"a.b", std::nullopt},
      {"", std::nullopt},
      {"x y", std::nullopt},
      // eight bytes would end inside the second "ö"
      {"k\xc3\xb6ln\xc3\xb6lxyz", std::nullopt},
      {"\xc3\xa9t\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ContestNameFromArgument(c.argument), c.name) << c.argument;
}

class StartupTest : public RunTest {};

TEST_F(StartupTest, LogFrameWithItsHeaderLine) {
  DrawLogFrame();
  EXPECT_EQ(TextAt(1, 3, 9), "\xC9\xCD\xCD");
  EXPECT_EQ(TextAt(4, 6, 9), "UTC");
  EXPECT_EQ(AttrAt(4, 9), 0x0B);
  EXPECT_EQ(AttrAt(7, 9), 0x07);  // the bars stay in the frame colour
  EXPECT_EQ(TextAt(61, 61, 9), "\xBB");
  EXPECT_EQ(TextAt(1, 1, 13), "\xBA");
  EXPECT_EQ(TextAt(1, 2, 18), "\xC8\xCD");
  EXPECT_EQ(AttrAt(2, 10), 0x2F);  // the log window, cleared in green
}

// An existing contest: the band of its parameter file wins, its log is
// loaded and shown, and no set-up, help or clock question comes.
TEST_F(StartupTest, ExistingContestLoadsTheBandOfItsParameterFile) {
  files::Replace("OLD.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n4000\r\nON\r\n3\r\n\r\n");
  std::string log;
  for (int i = 1; i <= 3; ++i) {
    QsoRecord r{};
    SetText(r.number, NumberText(i));
    SetText(r.call, "QX" + std::to_string(i));
    SetText(r.mode, "CW ");
    SetText(r.locator, "JO62QM");
    r.points = 100;
    log.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  files::Replace("OLD.432", log);
  // The temporary of a save that a kill stopped goes at the start.
  ASSERT_GT(testsupport::KillInReplace("OLD.PAR"), 0);
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 3);
  CreateRecordTable();
  ASSERT_TRUE(StartContest("OLD"));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left: " << e.path();
  EXPECT_EQ(contest.bandIndex, 3);
  EXPECT_EQ(contest.dbaseMode, DbaseMode::ON);
  EXPECT_FALSE(entry.newContestFlag);
  EXPECT_TRUE(entry.editorsEnabled);
  EXPECT_EQ(qsoTable.newNumber, 4);
  EXPECT_EQ(qsoTable.modeIndex, kCw);
  EXPECT_EQ(stats.totalScore, 300);
  EXPECT_EQ(stats.cwCount, 3);
  EXPECT_EQ(ActivityTicks(), 4000u);
  EXPECT_EQ(logWindow.entryRow, 4);
  EXPECT_EQ(LineAt(3, 8, 3), "QX3");
  EXPECT_EQ(Text(Qso(4).rstSent), "599");
  EXPECT_EQ(TextAt(4, 5, 18), "\xCDX");  // the X of the TX/RX indicator
  EXPECT_EQ(console::platform::headless::KeysLeft(), 0u);
  RemoveTicks();
}

// A log cut short in its last record: the whole records load and the
// operator is told (a key closes the notice).
TEST_F(StartupTest, ACutShortLogIsLoadedAndTold) {
  files::Replace("OLD.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
  QsoRecord r{};
  SetText(r.call, "QX1");
  std::string log(reinterpret_cast<const char*>(&r), sizeof r);
  files::Replace("OLD.144", log + log + log.substr(0, 20));
  CreateRecordTable();
  console::platform::headless::PushKey(' ');
  ASSERT_TRUE(StartContest("OLD"));
  EXPECT_EQ(console::platform::headless::KeysLeft(), 0u);
  EXPECT_EQ(qsoTable.newNumber, 3);
  // The notice is closed: the log window shows again what it covered.
  EXPECT_EQ(TextAt(1, 1, 11), "\xBA");
  EXPECT_EQ(TextAt(9, 11, 11), "QX1");
  EXPECT_EQ(console::dialogStack.top, nullptr);
  RemoveTicks();
}

// The start set-up's values out of range are told on the message line once
// the main screen stands (the check window's clearing comes before it).
TEST_F(StartupTest, AStartSetupOutOfRangeIsToldOnTheMessageLine) {
  files::Replace("OLD.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
  files::Replace("DEFAULT.SET", "22\r\n-30\r\n");
  CreateRecordTable();
  ASSERT_TRUE(StartContest("OLD"));
  EXPECT_NE(console::platform::headless::RowText(19).find("DEFAULT.SET: VALUES OUT OF RANGE"), std::string::npos);
  EXPECT_NE(console::platform::headless::RowText(20).find("SET TO LIMIT: QRQ"), std::string::npos);
  RemoveTicks();
}

}  // namespace
}  // namespace korvant::testing

namespace korvant::testing {
namespace {

// What would spoil the contest is told before the first QSO: the box stays
// until a key, and it names each problem.
class StartProblemsTest : public RunTest {
 protected:
  // Starts OLD with the own locator given and one key for the box; the
  // keys then run out in the call field.
  std::string StartAndReadTheBox(const std::string& ownLocator) {
    files::Replace("OLD.PAR", "OK1XYZ\r\n" + ownLocator + "\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
    CreateRecordTable();
    std::string box;
    try {
      StartContest("OLD");
    } catch (const console::platform::headless::OutOfKeys&) {
      for (int row = 10; row <= 16; ++row) box += console::platform::headless::RowText(row) + "\n";
    }
    RemoveTicks();
    return box;
  }
};

TEST_F(StartProblemsTest, AFaultyDevicesLineIsShownAtStart) {
  files::Replace("DEVICES.CFG", "COM1 = trace:com1.trc\nLPT9 = /dev/null\nROTATOR = rotctld:\nSOUND = off\n");
  UseDevicesFile();
  console::platform::ReloadSettings();
  std::string box = StartAndReadTheBox("JO60AA");
  EXPECT_NE(box.find("DEVICES.CFG line 2: "), std::string::npos) << box;
  EXPECT_NE(box.find("DEVICES.CFG line 3: ROTATOR takes"), std::string::npos) << box;
  EXPECT_EQ(box.find("locator"), std::string::npos) << box;
}

TEST_F(StartProblemsTest, AnUnreadableDevicesFileIsToldAndTheProgramGoesOn) {
  std::filesystem::create_directory("DEVICES.CFG");
  UseDevicesFile();
  console::platform::ReloadSettings();
  std::string box = StartAndReadTheBox("JO60AA");
  // wrapped at the blank before the 76th character
  EXPECT_NE(box.find("I/O error 21 (Is a directory) in read of DEVICES.CFG; the devices are "), std::string::npos)
      << box;
  EXPECT_NE(box.find("detected"), std::string::npos) << box;
}

TEST_F(StartProblemsTest, AnOwnLocatorNoDistanceComesFromIsTold) {
  for (const char* locator : {"", "JO6AA", "ZZ99ZZ"}) {
    std::string box = StartAndReadTheBox(locator);
    EXPECT_NE(box.find("Own locator \"" + std::string(locator) + "\" is not valid"), std::string::npos)
        << locator << "\n" << box;
  }
}

TEST_F(StartProblemsTest, AGoodStartShowsNoBox) {
  files::Replace("OLD.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
  CreateRecordTable();
  ASSERT_TRUE(StartContest("OLD"));  // no key is read
  EXPECT_EQ(console::dialogStack.top, nullptr);
  RemoveTicks();
}

}  // namespace
}  // namespace korvant::testing

namespace korvant::testing {
namespace {

// The parameter file allows 35 characters for the own call and locator;
// on screen each keeps to its field and the panels around stay whole.
TEST_F(StartupTest, LongOwnValuesAreCutToTheirFields) {
  contest.ownCall = "QX1ABC/P" + std::string(27, 'C');
  contest.ownLocator = "JO60AA" + std::string(29, 'L');
  DrawMainScreen();
  EXPECT_EQ(TextAt(6, 33, 5), "C A L L   -   QX1ABC/PCCCCCC");
  EXPECT_EQ(TextAt(34, 58, 5), "S P E E D -  22 WPM      ");
  EXPECT_EQ(TextAt(63, 79, 10), "\xCD\xCD\xCD\xCD\xCD JO60AA \xCD\xCD\xCD\xCD");
  EXPECT_EQ(TextAt(63, 67, 11), "SCORE");
}

}  // namespace
}  // namespace korvant::testing

namespace korvant::testing {
namespace {

// The whole program on the headless backend, in a child of its own (the
// exit guards it installs stay there): what RunKorvant returned and what the
// backend saw on the way out, on stderr. A program that ends by exit()
// instead of returning tells nothing.
[[noreturn]] void RunKorvantAndTell(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = RunKorvant(static_cast<int>(args.size()), argv.data(), [] {});
  const std::vector<console::platform::LineEvent> lines = console::platform::RecordedLines();
  size_t before = 0, after = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].release) ++(i < console::platform::headless::LineEventsAtFirstRestore() ? before : after);
  std::fprintf(stderr, "returned %d; restored %d; lines released %zu before the restore, %zu after\n", status,
               console::platform::headless::RestoreCount(), before, after);
  std::exit(status);
}

using RunKorvantDeathTest = StartupTest;

// Every end the operator chooses comes back to RunKorvant, which releases
// the keying lines and then gives the terminal back, once.
TEST_F(RunKorvantDeathTest, EveryEndTheOperatorChoosesReturnsThroughOnePath) {
  UsePorts(0, 1);  // LPT1, the keying port of the contest below
  files::Replace("OLD.PAR", "OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n");
  struct Case {
    const char* how;
    std::vector<std::string> args;
    std::vector<uint16_t> keys;
    const char* told;
  };
  const uint16_t altX = static_cast<uint16_t>(45 << 8);
  const Case cases[] = {
      {"quit", {"korvant", "OLD"}, {altX, 'y'}, "returned 0; restored 1; lines released [1-9][0-9]* before the restore, 0 after"},
      {"QUIT", {"korvant", "OLD"}, {'Q', 'U', 'I', 'T', console::platform::key::Enter, 'Y'},
       "returned 0; restored 1; lines released [1-9][0-9]* before the restore, 0 after"},
      {"Esc in the set-up", {"korvant", "NEW"}, {console::platform::key::Esc},
       "returned 0; restored 1; lines released 0 before the restore, 0 after"},
      {"Esc at the name", {"korvant"}, {console::platform::key::Esc},
       "returned 0; restored 1; lines released 0 before the restore, 0 after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EXIT(
        {
          console::platform::headless::PushPause();  // the start empties the keyboard
          for (uint16_t k : c.keys) console::platform::headless::PushKey(k);
          RunKorvantAndTell(c.args);
        },
        ::testing::ExitedWithCode(0), c.told);
  }
}

}  // namespace
}  // namespace korvant::testing
