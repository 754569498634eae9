#include "korvant/engine/calldb/calldb.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/platform/filelock.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "korvant/app/lookup.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/commands.h"
#include "korvant/app/quit.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "run_fixture.h"
#include "tests/child_process.h"

namespace korvant::testing {
namespace {

namespace files = console::platform::files;
namespace key = console::platform::key;
using hl::PushKey;
using hl::PushKeys;
using hl::PushText;
using hl::TextAt;

constexpr uint16_t kAltP = 25 << 8;

// One stored line: call and locator filled to 8 and 6, the band byte, CR LF.
std::string Line(std::string call, std::string locator, uint8_t bands) {
  call.resize(8, ' ');
  locator.resize(6, ' ');
  return call + locator + static_cast<char>(bands) + "\r\n";
}

std::string ReadDb() { return files::ReadAll(kDatabaseFileName).value_or("<missing>"); }

// While it lives, a write beyond `bytes` of a file fails with EFBIG (as a
// full disk fails a write) instead of killing the process.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
};

class CallDbTest : public RunTest {
 protected:
  // CALL_LOC.DAT with these bytes, loaded as at start (capacity 9000
  // unless given).
  void UseDatabase(const std::string& bytes, int capacity = kMaxDbRecords) {
    files::Replace(kDatabaseFileName, bytes);
    StartDatabase();
    if (capacity != kMaxDbRecords) {
      callLocDb = CallLocDbState{};
      callLocDb.capacity = capacity;
      LoadDatabase(DbaseMode::AU);
    }
  }
  // The entry line and screen as at start again, for one case of a table.
  void Restart() {
    hl::Start();
    console::ResetDialogStack();
    entry = EntryState{};
    entry.editorsEnabled = true;
    editor = EditorState{};
    CreateRecordTable(capacity_);
    logWindow.entryRow = 1;
    OpenLogWindow();
  }
  static std::string Record(int i) { return std::string(RecordText(callLocDb.records[static_cast<size_t>(i)])); }
};

const std::string kThreeOfDl1ab =
    Line("DL1AB", "JO62QM", 2) + Line("OK1XY", "JN79AA", 2) + Line("DL1AB", "JO61AA", 4) + Line("DL1AB", "JN79AA", 1);

// A start given up at the contest-name prompt must leave no file behind.
TEST_F(CallDbTest, AMissingFileStartsEmptyWithTheWholeCapacityAndIsNotCreated) {
  StartDatabase();
  EXPECT_FALSE(files::Exists(kDatabaseFileName));
  EXPECT_EQ(callLocDb.capacity, kMaxDbRecords);
  EXPECT_TRUE(callLocDb.allocated);
  EXPECT_EQ(callLocDb.count, 0);
}

TEST_F(CallDbTest, AQsoLoggedInAuBecomesTheFifteenByteRecord) {
  StartDatabase();
  PushText("QX1AB ");
  PushText("1 KP20LE");
  PushKey(key::Enter);
  RunLoop();
  ASSERT_EQ(qsoTable.newNumber, 2);
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), std::string("QX1AB   KP20LE\x02\r\n"));
  // Worked again on 432 MHz with the same locator: the band's bit joins.
  LearnLoggedQso("QX1AB", "KP20LE", 3);
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), std::string("QX1AB   KP20LE\x06\r\n"));
}

TEST_F(CallDbTest, AutoUpdateAddsNewPairsAndMarksBandsOfKnownOnes) {
  const std::string known = Line("DL1AB", "JO62QM", 2);
  struct Case {
    const char* what;
    std::string call, locator;
    int band;
    std::string want;  // the file after the update
    bool changed;
  };
  const Case cases[] = {
      {"same pair, same band", "DL1AB", "JO62QM", 2, known, false},
      {"same pair, new band", "DL1AB", "JO62QM", 8, Line("DL1AB", "JO62QM", 0x82), true},
      {"same call, other locator", "DL1AB", "JO62QN", 2, known + Line("DL1AB", "JO62QN", 2), true},
      {"call containing it", "DL1ABC", "JO62QM", 1, known + Line("DL1ABC", "JO62QM", 1), true},
      {"call over eight, cut", "QX1ABCDEFG", "JO62QM", 2, known + Line("QX1ABCDE", "JO62QM", 2), true},
      {"short locator, band byte stays 15th", "OK1XY", "JO6", 3, known + Line("OK1XY", "JO6", 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseDatabase(known);
    AutoUpdate(c.call, c.locator, c.band);
    EXPECT_EQ(callLocDb.changed, c.changed);
    ASSERT_EQ(SaveDatabase(), 0);
    EXPECT_EQ(ReadDb(), c.want);
  }
}

TEST_F(CallDbTest, ADupeLoggedAgainAddsNoSecondRecord) {
  StartDatabase();
  for (const char* serial : {"1", "2"}) {
    PushText("DL1AB ");
    PushText(std::string(serial) + " JO62QM");
    PushKey(key::Enter);
  }
  RunLoop();
  ASSERT_EQ(qsoTable.newNumber, 3);
  EXPECT_EQ(callLocDb.count, 1);
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), Line("DL1AB", "JO62QM", 2));
}

TEST_F(CallDbTest, ACallOverEightCharactersIsLookedUpByItsFirstEight) {
  UseDatabase(Line("QX1ABCDE", "JO62QM", 2));
  LookUpCall("QX1ABCDEFG", 2, true);
  EXPECT_TRUE(lookupList.found);
  EXPECT_EQ(Text(Qso(1).locator), "JO62QM");
  EXPECT_EQ(ProposedLocator(), "JO62QM");
  LookUpCall("QX1ABCD", 2, true);  // "QX1ABCD " is not in it
  EXPECT_FALSE(lookupList.found);
  EXPECT_EQ(ProposedLocator(), "");
}

TEST_F(CallDbTest, CommentLinesAreSkippedInAuAndCountedInOff) {
  const std::string file = "; my stations\r\n" + Line("dl1ab", "jo62qm", 2) + ";\r\n" + Line("OK1XY", "JN79AA", 2);
  UseDatabase(file);
  EXPECT_EQ(callLocDb.count, 2);
  EXPECT_EQ(Record(0), "DL1AB   JO62QM\x02");  // upper-cased
  callLocDb.changed = true;
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), Line("DL1AB", "JO62QM", 2) + Line("OK1XY", "JN79AA", 2));

  files::Replace(kDatabaseFileName, file);
  LoadDatabase(DbaseMode::OFF);
  EXPECT_EQ(callLocDb.count, 4);
}

// Band bytes that are line-end and end-of-file codes in a text file, or a
// lower-case letter that loading must not upper-case.
TEST_F(CallDbTest, BandBytesOfControlCodesSurviveLoadAndSave) {
  for (uint8_t bands : {uint8_t{10}, uint8_t{13}, uint8_t{26}, uint8_t{0xFF}, uint8_t{0x62}}) {
    SCOPED_TRACE(static_cast<int>(bands));
    const std::string file = Line("DL1AB", "JO62QM", bands) + Line("OK1XY", "JN79AA", 2);
    UseDatabase(file);
    ASSERT_EQ(callLocDb.count, 2);
    EXPECT_EQ(static_cast<uint8_t>(Record(0)[14]), bands);
    callLocDb.changed = true;
    ASSERT_EQ(SaveDatabase(), 0);
    EXPECT_EQ(ReadDb(), file);
  }
  // 26 is 144 MHz, 1.2 GHz and 2.3 GHz.
  UseDatabase(Line("DL1AB", "JO62QM", 26));
  LookUpCall("DL1AB", 2, true);
  EXPECT_EQ(TextAt(9, 33, 19), std::string(6, ' ') + "144" + std::string(6, ' ') + "1296 2320 ");
}

// The rule alone: every record of the call in file order with its band
// byte; the list proposes the last and cursor-down steps from the first.
TEST_F(CallDbTest, LookUpCallLocatorsReturnsTheRecordsAndStepsThroughThem) {
  UseDatabase(kThreeOfDl1ab);
  std::vector<std::pair<std::string, int>> got;
  for (const LookupMatch& m : LookUpCallLocators("DL1AB")) got.emplace_back(m.locator, m.bands);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"JO62QM", 2}, {"JO61AA", 4}, {"JN79AA", 1}}));
  EXPECT_EQ(lookupList.count, 3);
  EXPECT_TRUE(lookupList.found);
  EXPECT_EQ(ProposedLocator(), "JN79AA");
  for (const char* want : {"JO62QM", "JO61AA", "JN79AA", "JO62QM"}) {
    EXPECT_EQ(StepLookupLocator(), std::optional<std::string>(want));
    EXPECT_EQ(ProposedLocator(), want);
  }
  EXPECT_TRUE(LookUpCallLocators("OK1ZZ").empty());
  EXPECT_FALSE(lookupList.found);
  EXPECT_EQ(StepLookupLocator(), std::nullopt);
  EXPECT_EQ(ProposedLocator(), "");
}

TEST_F(CallDbTest, LeavingTheCallShowsEveryKnownLocatorWithBandsBearingAndDistance) {
  UseDatabase(kThreeOfDl1ab);
  PushText("DL1AB ");
  RunLoop();
  // window columns 1..56 over the CheckWindow, one row per locator
  EXPECT_EQ(TextAt(1, 22, 19), "JO62QM" + std::string(8, ' ') + "144" + std::string(5, ' '));
  EXPECT_EQ(TextAt(1, 22, 20), "JO61AA" + std::string(13, ' ') + "432");
  EXPECT_EQ(TextAt(1, 22, 21), "JN79AA" + std::string(4, ' ') + "50" + std::string(10, ' '));
  EXPECT_EQ(TextAt(52, 55, 19), "\xF8" "293");  // 293 km as the contest logs score it
  EXPECT_EQ(hl::AttrAt(1, 19), 0x4F);
  EXPECT_EQ(TextAt(1, 6, 22), std::string(6, ' '));
  // The last match is proposed and lands in the locator field.
  EXPECT_EQ(Text(Qso(1).locator), "JN79AA");
  EXPECT_EQ(LineAt(1, column::Locator, 6), "JN79AA");
}

TEST_F(CallDbTest, CursorDownInTheLocatorFieldCyclesThroughTheListedLocators) {
  struct Case {
    int downs;
    const char* want;
  };
  const Case cases[] = {{0, "JN79AA"}, {1, "JO62QM"}, {2, "JO61AA"}, {3, "JN79AA"}, {4, "JO62QM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downs);
    Restart();
    UseDatabase(kThreeOfDl1ab);
    PushText("DL1AB  ");  // call -> serial -> locator
    for (int i = 0; i < c.downs; ++i) PushKey(key::Down);
    RunLoop();
    EXPECT_EQ(Text(Qso(1).locator), c.want);
    EXPECT_EQ(LineAt(1, column::Locator, 6), c.want);
    EXPECT_EQ(ProposedLocator(), c.want);
  }
}

// The fast entry: call, Space, serial, Space, locator, Enter. The locator
// field then holds the proposal JN79AA, full, with the cursor behind it: the
// first character typed replaces it, editing keys keep it.
TEST_F(CallDbTest, ALocatorTypedOverTheProposalReplacesIt) {
  const uint16_t kF2 = 0x3C00;
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;  // in the locator field, before Enter
    const char* logged;
  };
  auto text = [](std::string_view s) { return std::vector<uint16_t>(s.begin(), s.end()); };
  const Case cases[] = {
      {"typed over", text("JO61BB"), "JO61BB"},
      {"typed in lower case", text("jo61bb"), "JO61BB"},
      {"a shorter locator", text("JO6"), "JO6"},
      {"nothing typed: the proposal", {}, "JN79AA"},
      {"Backspace keeps it", {key::Backspace, 'B'}, "JN79AB"},
      {"an arrow keeps it", {key::Left, 'B'}, "JN79AB"},
      {"Del keeps it", {key::Left, key::Del, 'C'}, "JN79AC"},
      {"a character it refuses changes nothing", {'Z', 'J', 'O', '6', '1', 'B', 'B'}, "JO61BB"},
      {"a function key sent meanwhile", {kF2, 'J', 'O', '6', '1', 'B', 'B'}, "JO61BB"},
      {"the next proposal is replaced too", {key::Down, 'J', 'O', '6', '1', 'B', 'B'}, "JO61BB"},
      {"after the first character, editing goes on", {'J', 'O', '6', '1', 'B', 'B', key::Backspace, 'C'},
       "JO61BC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    UseDatabase(kThreeOfDl1ab);
    PushText("DL1AB 1 ");  // call -> serial -> locator
    for (uint16_t k : c.keys) PushKey(k);
    PushKey(key::Enter);
    RunLoop();
    ASSERT_EQ(qsoTable.newNumber, 2);
    EXPECT_EQ(Text(Qso(1).locator), c.logged);
  }
}

TEST_F(CallDbTest, AltPShowsTheLocatorsButLeavesTheLocatorEmpty) {
  UseDatabase(kThreeOfDl1ab);
  PushText("DL1AB");
  PushKey(kAltP);
  RunLoop();
  EXPECT_EQ(TextAt(1, 6, 21), "JN79AA");
  EXPECT_EQ(Text(Qso(1).locator), "");
  EXPECT_EQ(LineAt(1, column::Locator, 6), std::string(6, ' '));
}

TEST_F(CallDbTest, ModesOnAndOffAndADupeGetNoProposal) {
  struct Case {
    const char* what;
    DbaseMode mode;
    bool dupe;
    const char* want;
  };
  const Case cases[] = {{"ON looks up", DbaseMode::ON, false, "JN79AA"},
                        {"OFF does not", DbaseMode::OFF, false, ""},
                        {"a dupe is not looked up", DbaseMode::AU, true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseDatabase(kThreeOfDl1ab);
    LookUpCall("DL1AB", 2, true);  // an earlier look-up ...
    SetText(Qso(1).locator, "");
    contest.dbaseMode = c.mode;
    OfferDatabaseLocators("DL1AB", c.dupe, true);
    EXPECT_EQ(Text(Qso(1).locator), c.want);
    EXPECT_EQ(ProposedLocator(), c.want);  // ... is forgotten when none is made
    NextLookupLocator();
    EXPECT_EQ(Text(Qso(1).locator).empty(), std::string(c.want).empty());
  }
}

TEST_F(CallDbTest, AFullDatabaseTakesNoRecordAndTheQsoStillLogs) {
  const std::string file = Line("DL1AB", "JO62QM", 2) + Line("OK1XY", "JN79AA", 2);
  UseDatabase(file, 2);
  PushText("OK1NEW ");
  PushText("1 JO70AA");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(files::Size("TEST.144"), 58u);
  EXPECT_EQ(callLocDb.count, 2);
  EXPECT_FALSE(callLocDb.changed);
}

TEST_F(CallDbTest, SearchHitsBeginAtTheCallOrAtTheLocator) {
  const std::string kp2call = std::string("KP2ABC  JO62QM\x02", 15);
  const std::string kp2loc = std::string("DL1AB   KP20LE\x02", 15);
  const std::string insideCall = std::string("XKP2A   JO00AA\x02", 15);
  const std::string callBeforeLocator = std::string("XKP2    KP20LE\x02", 15);
  const std::string insideLocator = std::string("DL2AB   JKP2AA\x02", 15);
  UseDatabase(kp2call + "\r\n" + kp2loc + "\r\n" + insideCall + "\r\n" + callBeforeLocator + "\r\n" +
              insideLocator + "\r\n");
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"KP2", {kp2call, kp2loc}},
      {"DL", {kp2loc, insideLocator}},
      {"JO62", {kp2call}},
      {"KP20LE", {kp2loc, callBeforeLocator}},  // its first occurrence is the locator's
      {"ZZ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDatabaseHits(c.text), c.want) << c.text;
}

std::string ManyDl(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) file += Line("DL" + std::to_string(i), "JO62QM", 2);
  return file;
}

TEST_F(CallDbTest, ExactlyOneHundredFiftyHitsAskForAPreciserSearch) {
  UseDatabase(ManyDl(200));
  EXPECT_EQ(FindDatabaseHits("DL").size(), 150u);

  UseDatabase(ManyDl(150));
  PushText("dl");
  PushKey(key::Enter);
  EXPECT_THROW(SearchDatabase(), hl::OutOfKeys);  // waits for a key
  EXPECT_EQ(TextAt(51, 65, 3), " Over 150 hits!");
  EXPECT_EQ(TextAt(51, 72, 4), " Your search should be");

  Restart();
  UseDatabase(ManyDl(149));
  PushText("DL");
  PushKey(key::Enter);
  EXPECT_THROW(SearchDatabase(), hl::OutOfKeys);
  EXPECT_NE(hl::RowText(2).find(" 149 RECORDS FOUND "), std::string::npos);
}

TEST_F(CallDbTest, ThirtyHitsScrollOneRowAtATime) {
  struct Case {
    std::vector<uint16_t> keys;
    int first;  // number on the list's first row
  };
  const Case cases[] = {
      {{}, 1},
      {{key::Down, key::Down, key::Down}, 4},
      {std::vector<uint16_t>(8, key::Down), 9},
      {std::vector<uint16_t>(12, key::PgDn), 9},  // stops with hit 30 on the last row
      {{key::Down, key::Down, key::Up, key::PgUp, key::Up}, 1},
  };
  for (const Case& c : cases) {
    Restart();
    UseDatabase(ManyDl(30));
    PushText("DL");
    PushKey(key::Enter);
    for (uint16_t k : c.keys) PushKey(k);
    EXPECT_THROW(SearchDatabase(), hl::OutOfKeys);
    // the list's rows are screen rows 3..24 from column 46
    char first[16], last[16];
    std::snprintf(first, sizeof first, " %3d ", c.first);
    std::snprintf(last, sizeof last, " %3d ", c.first + 21);
    EXPECT_EQ(TextAt(46, 50, 3), first) << c.keys.size();
    EXPECT_EQ(TextAt(46, 50, 24), last) << c.keys.size();
  }
  EXPECT_EQ(TextAt(46, 75, 3), "   1 DL0     JO62QM \x1A 01000000");
  Restart();
  UseDatabase(ManyDl(30));
  PushText("DL");
  PushKeys({key::Enter, key::Esc});
  SearchDatabase();
  EXPECT_EQ(console::dialogStack.top, nullptr);
  EXPECT_EQ(TextAt(46, 75, 3), std::string(30, ' '));
}

TEST_F(CallDbTest, TheDatabaseKeysWorkOnlyInTheirModes) {
  struct Case {
    DbaseMode mode;
    bool search, remove;
  };
  const Case cases[] = {{DbaseMode::AU, true, true}, {DbaseMode::ON, true, false}, {DbaseMode::OFF, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    UseDatabase(ManyDl(3));
    contest.dbaseMode = c.mode;
    PushKey(key::Esc);
    SearchDatabase();
    EXPECT_EQ(hl::KeysLeft(), c.search ? 0u : 1u);
    while (hl::KeysLeft()) console::ReadKeyCode();
    PushKey('y');
    EXPECT_EQ(DeleteLastRecord(), c.remove);
    EXPECT_EQ(callLocDb.count, c.remove ? 2 : 3);
    while (hl::KeysLeft()) console::ReadKeyCode();
  }
}

TEST_F(CallDbTest, DeletingAfterAnAutomaticUpdateRemovesExactlyThatPair) {
  const std::string file = Line("DL1AB", "JO62QM", 2) + Line("OK1XY", "JN79AA", 2);
  UseDatabase(file);
  LearnLoggedQso("OK1NEW", "JO70AA", 2);
  ASSERT_EQ(callLocDb.count, 3);
  ASSERT_EQ(SaveDatabase(), 0);
  PushKey('n');
  EXPECT_TRUE(DeleteLastRecord());
  EXPECT_EQ(callLocDb.count, 3);
  EXPECT_FALSE(callLocDb.changed);
  PushKey('y');
  EXPECT_TRUE(DeleteLastRecord());
  EXPECT_EQ(callLocDb.count, 2);
  EXPECT_TRUE(callLocDb.changed);
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), file);
  DrawStatisticsPanel();
  EXPECT_EQ(TextAt(63, 78, 17), "DB SIZE" + std::string(8, ' ') + "2");
}

TEST_F(CallDbTest, TheDeleteDialogShowsTheLastRecordWithItsBands) {
  UseDatabase(Line("OK1NEW", "JO70AA", 0x82));
  EXPECT_THROW(DeleteLastRecord(), hl::OutOfKeys);
  EXPECT_EQ(TextAt(13, 46, 22), "     1  OK1NEW  JO70AA -> 01000001");
  EXPECT_EQ(TextAt(13, 36, 23), "            DELETE ? Y/N");
}

// A 9500-line file in a database of 9000: the last 500 lines are kept as
// they were, behind the records, a deletion and an addition in between.
TEST_F(CallDbTest, LinesBeyondTheCapacityAreKeptByteForByte) {
  std::string head;
  for (int i = 0; i < kMaxDbRecords; ++i) head += Line("QX" + std::to_string(i), "JO62QM", 2);
  const std::string tail = Line("ZZ1A", "JN79AA", 26) + "; a comment\r\n" + "short\n" + Line("ZZ2B", "jo70aa", 10) +
                           std::string("ZZ3C    KP20LE\x0D", 15);
  PushKey(' ');
  UseDatabase(head + tail);
  EXPECT_EQ(callLocDb.count, kMaxDbRecords);
  EXPECT_EQ(UnloadedNotice(), " CALL_LOC.DAT: lines after record 9000 are kept, not looked up ");
  EXPECT_EQ(hl::KeysLeft(), 0u);  // the notice took its key
  EXPECT_EQ(console::dialogStack.top, nullptr);
  LearnLoggedQso("OK1NEW", "JO70AA", 2);  // full
  EXPECT_FALSE(callLocDb.changed);
  callLocDb.changed = true;
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), head + tail);

  UseDatabase(head + "\x1A");  // exactly full: nothing to tell, nothing kept
  EXPECT_EQ(callLocDb.unloaded, "");
  PushKeys({' ', 'Y'});
  UseDatabase(head + tail);
  DeleteLastRecord();
  LearnLoggedQso("OK1NEW", "JO70AA", 2);
  ASSERT_EQ(SaveDatabase(), 0);
  std::string want = head.substr(0, head.size() - 17) + Line("OK1NEW", "JO70AA", 2) + tail;
  EXPECT_EQ(ReadDb(), want);
}

// DBASE ON and AU read the file anew; an update of mode AU must be in it
// first.
TEST_F(CallDbTest, DbaseOnOrAuKeepsTheUnsavedUpdates) {
  const std::string file = Line("DL1AB", "JO62QM", 2);
  for (const char* command : {"DBASEON", "DBASEAU", "DBASE"}) {
    SCOPED_TRACE(command);
    contest.dbaseMode = DbaseMode::AU;
    UseDatabase(file);
    LearnLoggedQso("OK1NEW", "JO70AA", 2);
    EXPECT_TRUE(RunCallFieldCommand(command));
    EXPECT_EQ(ReadDb(), file + Line("OK1NEW", "JO70AA", 2));
    EXPECT_EQ(callLocDb.count, 2);
    EXPECT_FALSE(callLocDb.changed);
  }
  EXPECT_EQ(contest.dbaseMode, DbaseMode::AU);
  RunCallFieldCommand("DBASEON");
  EXPECT_EQ(contest.dbaseMode, DbaseMode::ON);
  EXPECT_EQ(TextAt(47, 49, 7), "ON ");
}

TEST_F(CallDbTest, DbaseOffSavesFreesAndCountsTheLines) {
  UseDatabase("; header\r\n" + Line("DL1AB", "JO62QM", 2));
  LearnLoggedQso("OK1NEW", "JO70AA", 2);
  RunCallFieldCommand("DBASEOFF");
  EXPECT_EQ(contest.dbaseMode, DbaseMode::OFF);
  EXPECT_EQ(ReadDb(), Line("DL1AB", "JO62QM", 2) + Line("OK1NEW", "JO70AA", 2));
  EXPECT_FALSE(callLocDb.allocated);
  EXPECT_EQ(callLocDb.count, 2);
  EXPECT_EQ(TextAt(47, 49, 7), "OFF");
  RunCallFieldCommand("DBLEFT");
  EXPECT_EQ(TextAt(3, 42, 25), "  Memory available for 8998 DB record`s ");
  RunCallFieldCommand("DBASEAU");
  EXPECT_TRUE(callLocDb.allocated);
  LookUpCall("OK1NEW", 2, true);
  EXPECT_EQ(ProposedLocator(), "JO70AA");
}

// The panel shows the mode in force, file or no file.
TEST_F(CallDbTest, DbaseWithoutTheFileOnlySetsTheMode) {
  StartDatabase();
  const std::pair<const char*, const char*> steps[] = {
      {"DBASEOFF", "OFF"}, {"DBASEON", "ON "}, {"DBASEAU", "AU "}, {"DBASEON", "ON "}, {"DBASEAU", "AU "}};
  for (const auto& [command, shown] : steps) {
    SCOPED_TRACE(command);
    RunCallFieldCommand(command);
    EXPECT_TRUE(callLocDb.allocated);
    EXPECT_FALSE(files::Exists(kDatabaseFileName));
    EXPECT_EQ(TextAt(47, 49, 7), shown);
  }
  EXPECT_EQ(contest.dbaseMode, DbaseMode::AU);
}

// A first contest without a database learns in mode AU; a later quit in
// mode ON or OFF does not write the file, so leaving AU must.
TEST_F(CallDbTest, LeavingAuWithoutTheFileWritesWhatWasLearnt) {
  for (const char* command : {"DBASEOFF", "DBASEON"}) {
    SCOPED_TRACE(command);
    std::filesystem::remove(std::string(kDatabaseFileName));
    contest.dbaseMode = DbaseMode::AU;
    StartDatabase();
    LearnLoggedQso("OK1NEW", "JO70AA", 2);
    RunCallFieldCommand(command);
    EXPECT_EQ(ReadDb(), Line("OK1NEW", "JO70AA", 2));
    EXPECT_FALSE(callLocDb.changed);
    SaveEverything();
    EXPECT_EQ(ReadDb(), Line("OK1NEW", "JO70AA", 2));
  }
}

// The save goes through a synced replace: a write that fails leaves the old
// file whole; DBASE then keeps the records and the mode, and says why.
TEST_F(CallDbTest, AFailedSaveLeavesTheOldFileAndTheRecords) {
  const std::string file = ManyDl(300);
  UseDatabase(file);
  LearnLoggedQso("OK1NEW", "JO70AA", 2);
  {
    FileSizeLimit limit(1024);
    EXPECT_THROW(RunCallFieldCommand("DBASEOFF"), hl::OutOfKeys);  // the box waits for Esc
  }
  EXPECT_NE(hl::RowText(13).find("CALL_LOC.DAT not saved (File too large)"), std::string::npos)
      << hl::RowText(13);
  EXPECT_EQ(ReadDb(), file);
  EXPECT_EQ(contest.dbaseMode, DbaseMode::AU);
  EXPECT_TRUE(callLocDb.allocated);
  EXPECT_EQ(callLocDb.count, 301);
  EXPECT_TRUE(callLocDb.changed);
  EXPECT_EQ(SaveDatabaseAtQuit(), std::nullopt);
  EXPECT_EQ(ReadDb(), file + Line("OK1NEW", "JO70AA", 2));
}

TEST_F(CallDbTest, AFailedSaveAtAnUnattendedQuitEndsWithStatusOneAfterTheLogAndParameters) {
  const std::string file = ManyDl(300);
  UseDatabase(file);
  AddLogged("OK1NEW", "JO70AA", 100);
  LearnLoggedQso("OK1NEW", "JO70AA", 2);
  auto [status, message] = testsupport::RunInChild([] {
    FileSizeLimit limit(1024);
    fileFaults.unattended = true;  // as at a signal: nobody to ask
    SaveEverything();
  });
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("I/O error 27 (File too large) in save of CALL_LOC.DAT"), std::string::npos) << message;
  EXPECT_EQ(ReadDb(), file);
  EXPECT_EQ(files::Size("TEST.144"), 58u);
  EXPECT_TRUE(files::Exists("TEST.PAR"));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary was left";
}

// Two stations of one contest directory on two bands, both in mode AU:
// what the first saved while the second ran is still in the file after
// the second saves, new pairs and new bands of known pairs alike; a
// record the second deleted stays deleted.
TEST_F(CallDbTest, ASaveKeepsWhatAnotherStationSavedMeanwhile) {
  const std::string start = Line("DL1AB", "JO62QM", 2) + Line("OK1XY", "JN79AA", 2) + Line("SP9ZZ", "KO00AA", 2);
  UseDatabase(start);
  LearnLoggedQso("OK2ABC", "JN79AA", 2);
  PushKey('y');
  ASSERT_TRUE(DeleteLastRecord());  // the wrong update OK2ABC
  PushKey('y');
  ASSERT_TRUE(DeleteLastRecord());  // SP9ZZ, a record of the file
  LearnLoggedQso("OK2ABD", "JN79AA", 2);
  // The other station, on 432 MHz, learnt two stations and a band, and
  // wrote in lower case as an edited file may be.
  files::Replace(kDatabaseFileName, Line("DL1AB", "JO62QM", 6) + Line("OK1XY", "JN79AA", 2) +
                                        Line("SP9ZZ", "KO00AA", 2) + Line("SP2XYZ", "JO93AA", 4) +
                                        "; its comment\r\n" + Line("g4abc", "io91aa", 4));
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), Line("DL1AB", "JO62QM", 6) + Line("OK1XY", "JN79AA", 2) + Line("OK2ABD", "JN79AA", 2) +
                          Line("SP2XYZ", "JO93AA", 4) + Line("G4ABC", "IO91AA", 4));
  // Saved again with nothing new on either side: the file stays as it is.
  LearnLoggedQso("OK2ABD", "JN79AA", 3);
  ASSERT_EQ(SaveDatabase(), 0);
  EXPECT_EQ(ReadDb(), Line("DL1AB", "JO62QM", 6) + Line("OK1XY", "JN79AA", 2) + Line("OK2ABD", "JN79AA", 6) +
                          Line("SP2XYZ", "JO93AA", 4) + Line("G4ABC", "IO91AA", 4));
}

// The pipes between the test and its two saving stations, for the hooks
// (plain functions) of the forked savers.
struct SaverPipes {
  int fromFirst[2] = {-1, -1}, toFirst[2] = {-1, -1}, fromSecond[2] = {-1, -1};
};
SaverPipes saverPipes;

// The next byte from the pipe; 0 when it ends or nothing comes for 30 s.
char NextByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c = 0;
  if (poll(&p, 1, 30000) != 1 || read(fd, &c, 1) != 1) return 0;
  return c;
}

void Tell(int fd, char c) { (void)!write(fd, &c, 1); }

// Two stations quit at the same moment: the first is held just after its
// read-back of the file; the second must then wait for it rather than read
// the file the first is about to replace. Without that, the second renames
// first and the first's rename, made from the older read, drops the
// second's records.
TEST_F(CallDbTest, TwoStationsSavingAtOnceBothKeepWhatTheyLearnt) {
  UseDatabase(Line("DL1AB", "JO62QM", 2));
  SaverPipes& p = saverPipes;
  ASSERT_EQ(pipe(p.fromFirst), 0);
  ASSERT_EQ(pipe(p.toFirst), 0);
  ASSERT_EQ(pipe(p.fromSecond), 0);
  pid_t first = fork();
  if (first == 0) {
    LearnLoggedQso("OK1AAA", "JN79AA", 2);
    databaseSaveHooks.afterReadBack = [] {
      Tell(saverPipes.fromFirst[1], 'R');
      NextByte(saverPipes.toFirst[0]);
    };
    _exit(SaveDatabase() == 0 ? 0 : 1);
  }
  ASSERT_EQ(NextByte(p.fromFirst[0]), 'R');
  pid_t second = fork();
  if (second == 0) {
    LearnLoggedQso("OK1BBB", "JN79BB", 3);  // 432 MHz
    console::platform::SetLockWaitHook([](std::string_view) { Tell(saverPipes.fromSecond[1], 'W'); });
    databaseSaveHooks.afterReadBack = [] { Tell(saverPipes.fromSecond[1], 'R'); };
    _exit(SaveDatabase() == 0 ? 0 : 1);
  }
  int status = 0;
  const char seen = NextByte(p.fromSecond[0]);
  EXPECT_EQ(seen, 'W') << "the second station read the file while the first was saving it";
  // A second that did not wait has its save done before the first goes on.
  if (seen != 'W') waitpid(second, &status, 0);
  Tell(p.toFirst[1], 'G');
  waitpid(first, &status, 0);
  EXPECT_EQ(status, 0);
  if (seen == 'W') {
    waitpid(second, &status, 0);
    EXPECT_EQ(status, 0);
  }
  for (int* fds : {p.fromFirst, p.toFirst, p.fromSecond}) {
    close(fds[0]);
    close(fds[1]);
  }
  const std::string saved = ReadDb();
  EXPECT_NE(saved.find(Line("OK1AAA", "JN79AA", 2)), std::string::npos) << saved;
  EXPECT_NE(saved.find(Line("OK1BBB", "JN79BB", 4)), std::string::npos) << saved;
  EXPECT_EQ(saved.size(), 3 * Line("DL1AB", "JO62QM", 2).size()) << saved;
  EXPECT_FALSE(files::Exists(".CALL_LOC.DAT.LCK")) << "the lock file outlived the saves";
}

// What the quit dialog and SIGHUP/SIGTERM run: the database of mode AU is
// written when it was changed, and only then.
TEST_F(CallDbTest, TheOrderlyEndSavesAChangedDatabaseOfModeAu) {
  struct Case {
    DbaseMode mode;
    bool update;
    bool saved;
  };
  const Case cases[] = {{DbaseMode::AU, true, true}, {DbaseMode::AU, false, false}, {DbaseMode::ON, true, false}};
  for (const Case& c : cases) {
    UseDatabase("; kept unless saved\r\n");
    if (c.update) LearnLoggedQso("OK1NEW", "JO70AA", 2);
    contest.dbaseMode = c.mode;
    SaveEverything();
    EXPECT_EQ(ReadDb(), c.saved ? Line("OK1NEW", "JO70AA", 2) : "; kept unless saved\r\n")
        << static_cast<int>(c.mode) << c.update;
  }
}

}  // namespace
}  // namespace korvant::testing
