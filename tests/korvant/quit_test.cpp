#include "korvant/app/quit.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "korvant/app/entryloop.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace files = console::platform::files;
namespace key = console::platform::key;
using console::platform::headless::PushKey;

class QuitTest : public RunTest {};

TEST_F(QuitTest, AnyOtherKeyGoesOnWithTheCallFieldBlank) {
  logWindow.entryRow = 3;
  console::platform::GotoXY(8, 3);
  console::platform::WriteText("DL1ABC");
  for (uint16_t k : {uint16_t{'n'}, key::Esc, key::F1}) {
    PushKey(k);
    EXPECT_FALSE(QuitDialog());
    EXPECT_EQ(LineAt(3, 8, 14), std::string(14, ' '));
    EXPECT_EQ(console::platform::WhereX(), 8);
    EXPECT_EQ(console::platform::headless::KeysLeft(), 0u);
    EXPECT_EQ(console::platform::headless::TextAt(18, 45, 22), std::string(28, ' '));  // dialog closed
  }
  EXPECT_FALSE(files::Exists("TEST.PAR"));
}

TEST_F(QuitTest, SavingWritesParametersAndTheWholeLog) {
  AddLogged("DL1ABC", "JO62QM", 293);
  AddLogged("DL2ABC", "JO62QM", 293);
  MarkWiped(Qso(1));  // a correction still only in memory
  SetActivityTicks(1234);
  contest.bandIndex = 3;
  SaveEverything();
  std::string par = files::ReadAll("TEST.PAR").value_or("");
  EXPECT_NE(par.find("\r\n1234\r\nAU\r\n3\r\n"), std::string::npos) << par;
  std::string log = files::ReadAll("TEST.432").value_or("");
  ASSERT_EQ(log.size(), 2u * 58);
  EXPECT_EQ(log.substr(50, 6), std::string(WipeMarker));
  EXPECT_EQ(console::platform::screen.textAttr, 0x07);
  EXPECT_EQ(console::platform::headless::RowText(10), std::string(80, ' '));
}

// The parameter file cannot be replaced (a directory holds its name): the
// operator is told, Enter tries again, Esc ends without it, and the log is
// written all the same.
TEST_F(QuitTest, AParameterFileThatCannotBeWrittenIsToldAndMayBeLeft) {
  AddLogged("DL1ABC", "JO62QM", 293);
  std::filesystem::create_directory("TEST.PAR");
  PushKey(key::Enter);  // again: it fails again
  PushKey(key::Esc);    // quit without it
  SaveEverything();
  EXPECT_EQ(console::platform::headless::KeysLeft(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory("TEST.PAR"));
  EXPECT_EQ(files::Size("TEST.144"), 58u);
}

TEST_F(QuitTest, TheBoxNamesWhatFailed) {
  std::filesystem::create_directory("TEST.PAR");
  EXPECT_THROW(SaveEverything(), console::platform::headless::OutOfKeys);
  std::string box;
  for (int row = 10; row <= 14; ++row) box += console::platform::headless::RowText(row) + "\n";
  EXPECT_NE(box.find("I/O error 21 (Is a directory) in rename of TEST.PAR"), std::string::npos) << box;
  EXPECT_NE(box.find("Enter: try again    Esc: quit without it"), std::string::npos) << box;
}

// Ended by a signal nobody can answer a question: what failed is said on
// the way out, with status 1.
TEST_F(QuitTest, UnattendedAFailureEndsWithItsMessage) {
  std::filesystem::create_directory("TEST.PAR");
  fileFaults.unattended = true;
  EXPECT_EXIT(SaveEverything(), ::testing::ExitedWithCode(1), "I/O error 21 \\(Is a directory\\) in rename of TEST.PAR");
}

// The end is asked for, not done: saving and leaving are the caller's.
TEST_F(QuitTest, YesAndEnterAskForTheEnd) {
  for (uint16_t k : {uint16_t{'Y'}, uint16_t{'y'}, key::Enter}) {
    PushKey(k);
    EXPECT_TRUE(QuitDialog()) << k;
    EXPECT_EQ(console::platform::headless::KeysLeft(), 0u);
  }
  EXPECT_FALSE(files::Exists("TEST.PAR"));
}

// Yes to the question, from Alt-X in any field or from the QUIT command,
// ends the entry loop: it returns with the keys behind the answer unread.
TEST_F(QuitTest, YesReturnsFromTheEntryLoop) {
  const uint16_t altX = static_cast<uint16_t>(45 << 8);
  struct Case {
    const char* how;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"Alt-X in the call", {'D', 'L', altX, 'y'}},
      {"Alt-X in the locator", {' ', ' ', altX, key::Enter}},
      {"the QUIT command", {'Q', 'U', 'I', 'T', key::Enter, 'Y'}},
  };
  for (const Case& c : cases) {
    ResetLoggerState();
    entry.editorsEnabled = true;
    OpenLogWindow();
    for (uint16_t k : c.keys) PushKey(k);
    console::platform::headless::PushText("DL1ABC");  // never read
    EntryLoop();
    EXPECT_TRUE(entry.endRequested) << c.how;
    EXPECT_EQ(console::platform::headless::KeysLeft(), 6u) << c.how;
    EXPECT_FALSE(files::Exists("TEST.PAR")) << c.how;
  }
}

}  // namespace
}  // namespace korvant::testing
