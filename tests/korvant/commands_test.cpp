/*
 * Types commands into the call field through RunCallFieldCommand and checks its result, the state
 * it changes and the text on the emulated screen. The fixture draws the status panel before a test
 * body runs, so a setting can be compared both in its global and as the operator sees it. Rows of
 * a case table run one after another on the same state, so a toggle's expected value depends on
 * the rows above it. Dialog commands read their keys from a queue the test fills beforehand.
 */
#include "korvant/engine/keyer/engine.h"
#include "korvant/app/commands.h"

#include <functional>

#include "console/platform/keyboard.h"
#include "korvant/app/statuspanel.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "runb_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;

class CommandsTest : public RunBTest {
 protected:
  void SetUp() override {
    RunBTest::SetUp();
    StatusPanel("LPT1", "DEFAULT.SET");
  }
  // A value of the status panel: panel column and row, as many characters.
  static std::string Panel(int column, int row, int width) {
    // The column is the one left of the value: Panel(46, 8, 9) reads screen columns 47 to 55 of
    // row 8.
    return hl::TextAt(column + 1, column + width, row);
  }
};

// Words such as QUITE, MEMO and CHK1 only begin like a command. They must be refused, or the text
// could not be entered as a call.
TEST_F(CommandsTest, CallSignsAreNoCommands) {
  for (const char* call : {"QX1AB", "QX1AB/P", "QUITE", "HELPX", "MEMO", "CHK1", "TIMEX"}) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(RunCallFieldCommand(call));
  }
  // Empty text counts as handled, although there is nothing to run.
  EXPECT_TRUE(RunCallFieldCommand(""));
}

// The number is in seconds and is stored at 18 ticks each: 5 gives 90, 12 gives 216. The default
// of 60 ticks is shown as 60 / 18 = 3 whole seconds. A command that switches the loop off still
// stores its interval.
TEST_F(CommandsTest, CqLoopTogglesWithItsInterval) {
  struct Case {
    const char* text;
    bool on;
    int32_t interval;
    const char* shown;
  };
  const Case cases[] = {
      {"CQCQ5", true, 90, "ON 5 sec."},
      {"CQCQ5", false, 90, "OFF      "},
      {"CQCQ", true, 60, "ON 3 sec."},     // no number: 60 slow ticks
      {"CQCQ12", false, 216, "OFF      "},
      {"CQCQ0", true, 60, "ON 3 sec."},    // 0 is no interval
      {"CQCQXY", false, 60, "OFF      "},
  };
  // Set beforehand so that the first row, which switches the loop on, has to clear it.
  keyingState.cqLoopSuspended = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(RunCallFieldCommand(c.text));
    EXPECT_EQ(keyingState.cqLoopOn, c.on);
    EXPECT_EQ(keyingState.cqLoopInterval, c.interval);
    // The counter starts five ticks short of the interval, for example at 85 of 90, also when the
    // loop goes off.
    EXPECT_EQ(keyingState.cqLoopCounter, c.interval - 5);
    EXPECT_EQ(Panel(46, 8, 9), c.shown);
    if (c.on) {
      EXPECT_FALSE(keyingState.cqLoopSuspended);
    }
  }
}

// Row order matters: SOUND0 must keep the 800 Hz set just before it, and the second ABBREV and CHK
// undo the first.
TEST_F(CommandsTest, SettingsCommandsChangeTheirValueAndThePanel) {
  struct Case {
    const char* text;
    std::function<bool()> holds;
    int column, row;
    // Trailing blanks are part of the check: "OFF   " has to cover all six characters of "800 Hz".
    const char* shown;
  };
  const Case cases[] = {
      {"SOUND800", [] { return keyerSettings.sidetoneOn && keyerSettings.sidetoneHz == 800; }, 46, 4, "800 Hz  "},
      {"SOUND0", [] { return !keyerSettings.sidetoneOn && keyerSettings.sidetoneHz == 800; }, 46, 4, "OFF   "},
      {"SOUND650", [] { return keyerSettings.sidetoneOn && keyerSettings.sidetoneHz == 650; }, 46, 4, "650 Hz  "},
      {"SOUND", [] { return !keyerSettings.sidetoneOn; }, 46, 4, "OFF   "},
      {"QRQ50", [] { return keyerSettings.qrqOffset == 38; }, 19, 6, "38 WPM "},  // 22 + 38 = 60
      {"QRQ5", [] { return keyerSettings.qrqOffset == 5; }, 19, 6, "5 WPM "},
      {"QRQ", [] { return keyerSettings.qrqOffset == 5; }, 19, 6, "5 WPM "},  // no number: kept
      {"ABBREV", [] { return !cwBuffer.cutNumbers; }, 46, 6, "OFF"},
      {"ABBREV", [] { return cwBuffer.cutNumbers; }, 46, 6, "ON "},
      {"CHK", [] { return stats.instantCheck; }, 52, 7, "ON "},
      {"CHK", [] { return !stats.instantCheck; }, 52, 7, "OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(RunCallFieldCommand(c.text));
    EXPECT_TRUE(c.holds());
    EXPECT_EQ(Panel(c.column, c.row, static_cast<int>(std::string_view(c.shown).size())), c.shown);
  }
  // Column 53 is the first character of the CHK value, which the last row left at OFF.
  EXPECT_EQ(hl::AttrAt(53, 7), 0x4F);
  // The entry window is current again afterwards.
  EXPECT_EQ(cp::screen.left, 1);
  EXPECT_EQ(cp::screen.top, 9);
}

TEST_F(CommandsTest, AuroraSwitchesTheReportsOfTheNewQso) {
  LogQsos(3);
  // The mode changes after logging, so only QSO 4, the one being entered, gets a CW report with a
  // third character to switch between 9 and A.
  qsoTable.modeIndex = kCw;
  EXPECT_TRUE(RunCallFieldCommand("AURORA"));
  EXPECT_TRUE(entry.aurora);
  EXPECT_EQ(Text(Qso(4).rstSent), "59A");
  EXPECT_EQ(Text(Qso(4).rstRcvd), "59A");
  EXPECT_EQ(Text(Qso(3).rstSent), "59 ");  // logged QSOs keep theirs
  EXPECT_TRUE(RunCallFieldCommand("AURORA"));
  EXPECT_FALSE(entry.aurora);
  EXPECT_EQ(Text(Qso(4).rstSent), "599");
  EXPECT_EQ(Text(Qso(4).rstRcvd), "599");
}

TEST_F(CommandsTest, MemShowsTheRoomLeft) {
  LogQsos(12);
  EXPECT_TRUE(RunCallFieldCommand("MEM"));
  // 12 logged QSOs leave 2000 - 12 = 1988. The text fills columns 3 to 38, and column 39 is
  // checked to be blank.
  EXPECT_EQ(hl::TextAt(3, 38, 25), "  Memory available for 1988 QSO`s   ");
  EXPECT_EQ(hl::AttrAt(3, 25), 0x6F);
  EXPECT_EQ(hl::TextAt(39, 39, 25), " ");
}

// Each command's own dialog, seen while it waits for its first key; a key
// then closes it and the command is done.
TEST_F(CommandsTest, DialogCommandsOpenTheirDialogs) {
  struct Case {
    const char* command;
    const char* title;  // on the dialog's frame or in it
    uint16_t closing;
  };
  const Case cases[] = {
      {"HELP", " H E L P ", key::Esc},
      {"TIME", " GMT OK? ", key::Esc},
      {"QRB", " from JO60AA ", key::Esc},
      {"QUIT", "Are you sure ?  (Y/N)", 'n'},  // not sure: the program goes on
  };
  auto screen = [] {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += hl::RowText(row) + "\n";
    return rows;
  };
  contest.ownLocator = "JO60AA";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // With no key queued, the dialog's first wait throws, which leaves its picture on the screen
    // to be read.
    EXPECT_THROW(RunCallFieldCommand(c.command), hl::OutOfKeys);
    const std::string shown = screen();
    // A title must be found exactly when it belongs to the command that ran, so a wrong or
    // additional dialog fails too.
    for (const Case& other : cases)
      EXPECT_EQ(shown.find(other.title) != std::string::npos, &other == &c) << other.title << "\n" << shown;
    // The aborted run never closed its dialog, so state, locator and panel are set up afresh
    // before the run that ends normally.
    ResetLoggerState();
    contest.ownLocator = "JO60AA";
    StatusPanel("LPT1", "DEFAULT.SET");
    hl::PushKey(c.closing);
    EXPECT_TRUE(RunCallFieldCommand(c.command));
    // The closing key was used up and no dialog remains on the stack.
    EXPECT_EQ(hl::KeysLeft(), 0u);
    EXPECT_EQ(console::dialogStack.top, nullptr);
  }
}

TEST_F(CommandsTest, PortDatabaseAndCapsLockCommandsAreTaken) {
  for (const char* text : {"DBASEON", "COM1", "LPT2", "DBLEFT", "CAPSLOCK"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(RunCallFieldCommand(text));
  }
  // Set directly, so the result does not depend on how the loop above left the flag.
  keyingState.capsLockFrozen = true;
  RunCallFieldCommand("CAPSLOCK");
  EXPECT_FALSE(keyingState.capsLockFrozen);
}

}  // namespace
}  // namespace korvant::testing
