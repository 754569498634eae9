#include "korvant/app/radiolink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/radio.h"
#include "korvant/data/devicesfile.h"
#include "korvant/engine/radio/radio.h"
#include "korvant/app/commands.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "tests/hamlib_daemon.h"
#include "run_fixture.h"

namespace korvant::testing {
namespace {

namespace cp = console::platform;
namespace key = console::platform::key;
namespace files = console::platform::files;
using console::platform::headless::PushKey;
using console::platform::headless::PushKeys;
using console::platform::headless::PushPause;
using console::platform::headless::PushText;

constexpr uint16_t Ext(int scan) { return static_cast<uint16_t>(scan << 8); }
constexpr uint16_t kAltR = Ext(19), kAlt1 = Ext(120);

using Editor = ExitCode (*)(int, int, int, std::string&);

constexpr double kPi = 3.14159265358979323846;

// The initial great-circle course, the textbook formula (radians inside).
double CourseDegrees(double lat1, double lon1, double lat2, double lon2) {
  double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180, dl = (lon2 - lon1) * kPi / 180;
  double y = std::sin(dl) * std::cos(p2);
  double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  double b = std::atan2(y, x) * 180 / kPi;
  return b < 0 ? b + 360 : b;
}

// The centres of JN76TO and JO59JX worked out by hand from the letters.
constexpr Position kJN76TO{0 + 14 + 19 * 5.0 / 60 + 2.5 / 60, 40 + 6 + 14 * 2.5 / 60 + 1.25 / 60};
constexpr Position kJO59JX{10 + 0.75 + 1.0 / 24, 50 + 9 + 23.0 / 24 + 1.0 / 48};

class RadioLinkTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    contest.ownLocator = "JN76TO";
    contest.ownPosition = kJN76TO;
    contest.bandIndex = 2;
  }
  void TearDown() override {
    korvant::StartRadioControl({}, {});
    cp::UseHamlibLibrary("");
    cp::ApplySettings(cp::PlatformSettings{});
    RunTest::TearDown();
  }
  // Dummy rotator and radio in-process, as DEVICES.CFG would name them.
  void StartDevices(std::string_view extraLines = "") {
    cp::PlatformSettings s;
    auto problems = ParseDevicesFile("ROTATOR = hamlib:1:/dev/null\nRADIO = hamlib:1:/dev/null\n" +
                                          std::string(extraLines),
                                      s);
    ASSERT_TRUE(problems.empty()) << problems.front();
    cp::ApplySettings(s);
    StartRadioLink();
  }
  // The devices started, the dummy radio tuned before the logger reads it.
  void StartRadioOn(int64_t hz, const char* mode, std::string_view extraLines = "") {
    StartDevices(extraLines);
    korvant::PollRadioDevices(0);
    ASSERT_TRUE(korvant::SetRadioForTest(hz, mode));
  }
  // Key waits with nothing typed: the devices are polled as the clock moves.
  static void Idle(int waits) {
    for (int i = 0; i < waits; ++i) PushPause();
  }
  static std::string MessageLine() { return console::platform::headless::TextAt(14, 50, 19); }
  static double Reference() {
    return CourseDegrees(kJN76TO.latitude, kJN76TO.longitude, kJO59JX.latitude, kJO59JX.longitude);
  }
};

TEST_F(RadioLinkTest, AltRInEveryFieldTurnsTheAntennaToTheLocatorOnTheLine) {
  StartDevices();
  struct Case {
    const char* name;
    Field field;
    Editor edit;
    int column, maximum;
  };
  const Case cases[] = {
      {"call", Field::Call, EditCall, column::Call, 14},
      {"report", Field::ReportSent, EditReport, column::RstSent, 3},
      {"serial", Field::SerialRcvd, EditSerial, column::SerialRcvd, 4},
      {"locator", Field::Locator, EditLocator, column::Locator, 6},
  };
  double want = Reference();
  for (const Case& c : cases) {
    korvant::StopAntenna();
    SetText(Qso(1).locator, "JO59JX");
    PushKeys({kAltR, key::Enter});
    std::string text = FieldText(Qso(1), c.field);
    c.edit(c.column, 1, c.maximum, text);
    ASSERT_TRUE(korvant::AntennaTarget()) << c.name;
    EXPECT_NEAR(*korvant::AntennaTarget(), want, 0.05) << c.name;
    EXPECT_EQ(MessageLine().substr(0, 16), " ROTATOR -> " + std::to_string(std::lround(want)) + "\xF8") << c.name;
  }
}

TEST_F(RadioLinkTest, AltRTakesTheLocatorBeingTyped) {
  StartDevices();
  editor.number = 1;
  editor.field = Field::Locator;
  PushText("JO59JX");
  PushKeys({kAltR, key::Enter});
  std::string text;
  EditLocator(column::Locator, 1, 6, text);
  ASSERT_TRUE(korvant::AntennaTarget());
  EXPECT_NEAR(*korvant::AntennaTarget(), Reference(), 0.05);
  // The dummy rotator itself goes there (-10.3 in its -180..450, the short
  // way from 0), in real time: about two seconds.
  std::optional<double> bearing;
  for (int i = 0; i < 200 && korvant::AntennaTurning(); ++i) {
    korvant::PollRadioDevices(1000 * (i + 1));
    bearing = korvant::AntennaBearing();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(bearing);
  EXPECT_NEAR(*bearing, Reference(), 1.0);
  EXPECT_EQ(korvant::RotatorRange(), std::make_pair(-180.0, 450.0));
}

// The proposal counts only for the call it was looked up for: a call typed
// over since must not turn the antenna to the station before.
TEST_F(RadioLinkTest, AltRWithoutALocatorOnTheLineTakesTheDatabaseProposalForThatCall) {
  StartDevices();
  SetText(Qso(1).locator, "");
  lookupList.call = "DL1ABC  ";  // what the call's look-up left
  lookupList.proposed = "JO59JX";
  editor.number = 1;
  editor.field = Field::Call;
  PushKeys({kAltR, key::Enter});
  std::string text = "DL1ABC";
  EditCall(column::Call, 1, 14, text);
  ASSERT_TRUE(korvant::AntennaTarget());
  EXPECT_NEAR(*korvant::AntennaTarget(), Reference(), 0.05);

  korvant::StopAntenna();
  PushKeys({kAltR, key::Enter});
  text = "DL1ABD";
  EditCall(column::Call, 1, 14, text);
  EXPECT_FALSE(korvant::AntennaTarget());
  EXPECT_EQ(MessageLine().substr(0, 20), " ROTATOR: NO LOCATOR");
}

TEST_F(RadioLinkTest, AltRWithoutALocatorSaysSoAndTurnsNothing) {
  StartDevices();
  for (const char* locator : {"", "JO59", "ZZ99ZZ"}) {
    SetText(Qso(1).locator, locator);
    PushKeys({kAltR, key::Enter});
    std::string text;
    EditCall(column::Call, 1, 14, text);
    EXPECT_FALSE(korvant::AntennaTarget()) << locator;
    EXPECT_EQ(MessageLine().substr(0, 20), " ROTATOR: NO LOCATOR") << locator;
  }
}

TEST_F(RadioLinkTest, TheRotatorCommandsOfTheCallField) {
  StartDevices();
  EXPECT_TRUE(RunCallFieldCommand("ROT123"));
  EXPECT_EQ(korvant::AntennaTarget(), 123.0);
  EXPECT_EQ(MessageLine().substr(0, 17), " ROTATOR -> 123\xF8 ");
  EXPECT_TRUE(RunCallFieldCommand("ROT0"));
  EXPECT_EQ(korvant::AntennaTarget(), 0.0);
  EXPECT_TRUE(RunCallFieldCommand("ROTSTOP"));
  EXPECT_FALSE(korvant::AntennaTurning());
  EXPECT_EQ(MessageLine().substr(0, 16), " ROTATOR STOPPED");
  EXPECT_TRUE(RunCallFieldCommand("ROT361"));
  EXPECT_FALSE(korvant::AntennaTurning());
  EXPECT_EQ(MessageLine().substr(0, 24), " ROTATOR: 0..360 DEGREES");
  SetText(Qso(1).locator, "JO59JX");
  EXPECT_TRUE(RunCallFieldCommand("ROT"));
  ASSERT_TRUE(korvant::AntennaTarget());
  EXPECT_NEAR(*korvant::AntennaTarget(), Reference(), 0.05);
  // not commands: calls
  EXPECT_FALSE(RunCallFieldCommand("ROTA"));
  EXPECT_FALSE(RunCallFieldCommand("ROT1A"));
}

TEST_F(RadioLinkTest, EscStopsATurningAntenna) {
  StartDevices();
  RunCallFieldCommand("ROT200");
  ASSERT_TRUE(korvant::AntennaTurning());
  PushKeys({key::Esc, key::Enter});
  std::string text;
  EditCall(column::Call, 1, 14, text);
  EXPECT_FALSE(korvant::AntennaTurning());
  EXPECT_EQ(MessageLine().substr(0, 16), " ROTATOR STOPPED");
  RunCallFieldCommand("ROT100");
  PushKeys({key::Esc, key::Enter});
  EditSerial(column::SerialRcvd, 1, 4, text);
  EXPECT_FALSE(korvant::AntennaTurning());
}

TEST_F(RadioLinkTest, WithoutTheKeysNothingChanges) {
  cp::ApplySettings(cp::PlatformSettings{});
  StartRadioLink();
  EXPECT_FALSE(RunCallFieldCommand("ROT123"));  // a call, as before
  EXPECT_FALSE(RunCallFieldCommand("ROTSTOP"));
  SetText(Qso(1).locator, "JO59JX");
  std::string before = MessageLine();
  Idle(3);
  PushKeys({kAltR, key::Enter});
  std::string text;
  EXPECT_EQ(EditCall(column::Call, 1, 14, text), exitcode::Enter);
  EXPECT_EQ(MessageLine(), before);
  EXPECT_FALSE(korvant::AntennaTurning());
}

// ---- the radio

// The call field of the new QSO, empty, waiting: what it returns with once
// the devices were looked at a few times (follow keys end it with 6 or 8).
ExitCode WaitInTheCallField(int waits = 12) {
  for (int i = 0; i < waits; ++i) PushPause();
  PushKey(key::Enter);
  std::string text;
  ExitCode code = EditCall(column::Call, 1, 14, text);
  // what the follow left unread (a discard stops at each pause)
  while (console::platform::headless::KeysLeft() > 0) console::platform::DiscardKeys();
  return code;
}

TEST_F(RadioLinkTest, TheMessageLineFollowsTheTurnAndTellsWhereItStopped) {
  StartDevices();
  RunCallFieldCommand("ROT3");
  EXPECT_EQ(MessageLine().substr(0, 17), " ROTATOR -> 003\xF8 ");
  // The first look at the devices reads the dummy back where it starts.
  WaitInTheCallField(2);
  EXPECT_EQ(MessageLine().substr(0, 22), " ROTATOR 000\xF8 -> 003\xF8 ");
  // The dummy turns in real time, half a second for three degrees.
  for (int i = 0; i < 100 && korvant::AntennaTurning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    korvant::PollRadioDevices(1000 * (i + 1));
  }
  WaitInTheCallField(1);
  ASSERT_FALSE(korvant::AntennaTurning());
  EXPECT_EQ(MessageLine().substr(0, 17), " ROTATOR AT 003\xF8 ");
}

TEST_F(RadioLinkTest, ARadioOn432MhzInCwMovesTheNextQsoTo432AndCw) {
  StartRadioOn(432'200'000, "CW");
  EXPECT_EQ(WaitInTheCallField(), exitcode::CheckCall);  // as Alt-3 returns
  EXPECT_EQ(contest.bandIndex, 3);
  EXPECT_TRUE(files::Exists("TEST.432"));
  EXPECT_EQ(WaitInTheCallField(), exitcode::Paged);  // as Alt-F4 returns
  EXPECT_EQ(MessageLine().substr(0, 18), " RADIO 432.200 MHZ");
  EXPECT_EQ(qsoTable.modeIndex, kCw);
  EXPECT_EQ(Text(Qso(qsoTable.newNumber).rstSent), "599");
  // nothing more to follow
  EXPECT_EQ(WaitInTheCallField(), exitcode::Enter);
  // the radio in USB: SSB
  ASSERT_TRUE(korvant::SetRadioForTest(432'200'000, "USB"));
  EXPECT_EQ(WaitInTheCallField(), exitcode::Paged);
  EXPECT_EQ(qsoTable.modeIndex, kSsb);
}

TEST_F(RadioLinkTest, ATransverterOffsetMaps28MhzTo144) {
  StartDevices("RADIO.OFFSET.144 = 116\nRADIO.FOLLOW = band\n");
  contest.bandIndex = 1;
  korvant::PollRadioDevices(0);
  ASSERT_TRUE(korvant::SetRadioForTest(28'200'000, "CW"));
  EXPECT_EQ(WaitInTheCallField(), exitcode::CheckCall);
  EXPECT_EQ(contest.bandIndex, 2);
  EXPECT_EQ(WaitInTheCallField(), exitcode::Enter);  // the mode does not follow here
  EXPECT_EQ(MessageLine().substr(0, 18), " RADIO 144.200 MHZ");
  EXPECT_EQ(qsoTable.modeIndex, kSsb);
}

TEST_F(RadioLinkTest, ATypedCallBlocksTheBandFollowUntilTheQsoIsLogged) {
  StartRadioOn(432'200'000, "USB", "RADIO.FOLLOW = band\n");
  PushText("DL1ABC");
  Idle(12);
  PushKey(key::Enter);
  std::string call;
  EXPECT_EQ(EditCall(column::Call, 1, 14, call), exitcode::Enter);
  EXPECT_EQ(contest.bandIndex, 2);
  EXPECT_FALSE(files::Exists("TEST.432"));
  // Nor in the other fields of the line.
  SetText(Qso(1).call, call);
  Idle(12);
  PushKey(key::Enter);
  std::string serial;
  EXPECT_EQ(EditSerial(column::SerialRcvd, 1, 4, serial), exitcode::Enter);
  EXPECT_EQ(contest.bandIndex, 2);
  // The QSO goes into the 144 MHz log; the next one is on 432.
  SetText(Qso(1).serialRcvd, "005");
  SetText(Qso(1).locator, "JO62QM");
  ASSERT_EQ(CompleteQso(), CompleteResult::Logged);
  EXPECT_EQ(files::Size("TEST.144"), kQsoRecordBytes);
  EXPECT_EQ(WaitInTheCallField(), exitcode::CheckCall);
  EXPECT_EQ(contest.bandIndex, 3);
}

TEST_F(RadioLinkTest, ABandChosenByHandWinsOverAWaitingFollow) {
  StartRadioOn(432'200'000, "USB", "RADIO.FOLLOW = band\n");
  PushText("DL1ABC");
  Idle(12);
  PushKey(kAlt1);  // 50 MHz by hand, the call carried along
  std::string call;
  EXPECT_EQ(EditCall(column::Call, 1, 14, call), exitcode::CheckCall);
  ASSERT_EQ(contest.bandIndex, 1);
  SetText(Qso(qsoTable.currentNumber).call, "");
  EXPECT_EQ(WaitInTheCallField(), exitcode::Enter);
  EXPECT_EQ(contest.bandIndex, 1);
  // the radio moving on is followed again
  ASSERT_TRUE(korvant::SetRadioForTest(1'296'200'000, "USB"));
  EXPECT_EQ(WaitInTheCallField(), exitcode::CheckCall);
  EXPECT_EQ(contest.bandIndex, 4);
}

TEST_F(RadioLinkTest, AnOlderQsoOnTheLineIsNotMoved) {
  StartDevices("RADIO.FOLLOW = band\n");
  AddLogged("DL1AAA", "JO62QM", 300);
  qsoTable.currentNumber = 1;
  korvant::PollRadioDevices(0);
  ASSERT_TRUE(korvant::SetRadioForTest(432'200'000, "USB"));
  EXPECT_EQ(WaitInTheCallField(), exitcode::Enter);
  EXPECT_EQ(contest.bandIndex, 2);
}

TEST_F(RadioLinkTest, TwoDevicesAwayAreBothReportedOneAfterTheOther) {
  // nothing listens on these ports: both opens are refused at once
  cp::PlatformSettings s;
  ASSERT_TRUE(ParseDevicesFile("ROTATOR = rotctld:127.0.0.1:" + std::to_string(testsupport::FreePort()) +
                                    "\nRADIO = rigctld:127.0.0.1:" + std::to_string(testsupport::FreePort()) + "\n",
                                s)
                  .empty());
  cp::ApplySettings(s);
  StartRadioLink();
  EXPECT_EQ(WaitInTheCallField(4), exitcode::Enter);
  EXPECT_EQ(MessageLine().substr(0, 33), " ROTATOR NOT ANSWERING - RETRYING");
  EXPECT_EQ(WaitInTheCallField(80), exitcode::Enter);  // 40 waits of 55 ms
  EXPECT_EQ(MessageLine().substr(0, 31), " RADIO NOT ANSWERING - RETRYING");
  // the line is still the operator's
  PushText("DL1ABC");
  PushKey(key::Enter);
  std::string call;
  EXPECT_EQ(EditCall(column::Call, 1, 14, call), exitcode::Enter);
  EXPECT_EQ(call, "DL1ABC");
}

TEST_F(RadioLinkTest, WithoutHamlibEachDeviceIsToldOnceInPiecesAndLoggingGoesOn) {
  cp::UseHamlibLibrary("libnohamlib.so.4");
  StartDevices();
  std::vector<std::string> shown;  // the message line each time it changed
  for (int i = 0; i < 60; ++i) {   // 60 x 10 waits of 55 ms: 33 s, more than the six pieces need
    EXPECT_EQ(WaitInTheCallField(10), exitcode::Enter);
    std::string line = MessageLine().substr(0, 36);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty() && (shown.empty() || shown.back() != line)) shown.push_back(line);
  }
  const std::vector<std::string> told{
      " ROTATOR: HAMLIB (LIBNOHAMLIB.SO.4)", "   IS NOT INSTALLED: INSTALL", "   LIBHAMLIB4",
      " RADIO: HAMLIB (LIBNOHAMLIB.SO.4)",   "   IS NOT INSTALLED: INSTALL", "   LIBHAMLIB4",
  };
  EXPECT_EQ(shown, told);
  EXPECT_FALSE(korvant::RadioConnected());
  // the line is still the operator's, and the QSO is logged
  PushText("DL1ABC");
  PushKey(key::Enter);
  std::string call;
  ASSERT_EQ(EditCall(column::Call, 1, 14, call), exitcode::Enter);
  EXPECT_EQ(call, "DL1ABC");
  SetText(Qso(1).call, call);
  SetText(Qso(1).serialRcvd, "005");
  SetText(Qso(1).locator, "JO62QM");
  ASSERT_EQ(CompleteQso(), CompleteResult::Logged);
  EXPECT_EQ(files::Size("TEST.144"), kQsoRecordBytes);
}

// Both edges of every band belong to it, the hertz beyond them to none:
// the amateur allocations of the three IARU regions taken together (the
// widest of them on each band), in the order of the band numbers.
TEST(RadioBands, EveryBandHoldsBothItsEdges) {
  struct Edges {
    int band;
    int64_t lowHz, highHz;
  };
  const Edges bands[] = {
      {1, 50'000'000, 54'000'000},          {2, 144'000'000, 148'000'000},
      {3, 420'000'000, 450'000'000},        {4, 1'240'000'000, 1'300'000'000},
      {5, 2'300'000'000, 2'450'000'000},    {6, 3'300'000'000, 3'500'000'000},
      {7, 5'650'000'000, 5'925'000'000},    {8, 10'000'000'000, 10'500'000'000},
  };
  std::array<double, 8> none{};
  for (const Edges& e : bands) {
    // the current band neither the one tested nor any: edges alone decide
    for (int current : {0, e.band == 2 ? 1 : 2}) {
      SCOPED_TRACE("band " + std::to_string(e.band) + ", current " + std::to_string(current));
      EXPECT_EQ(BandOfRadioFrequency(e.lowHz - 1, none, current), 0) << e.lowHz - 1;
      EXPECT_EQ(BandOfRadioFrequency(e.lowHz, none, current), e.band) << e.lowHz;
      EXPECT_EQ(BandOfRadioFrequency(e.highHz, none, current), e.band) << e.highHz;
      EXPECT_EQ(BandOfRadioFrequency(e.highHz + 1, none, current), 0) << e.highHz + 1;
    }
  }
  // The edges with the offset added: 10 GHz through a transverter on a
  // 432 MHz IF (offset 9936 MHz), so 64 and 564 MHz on the radio's dial.
  std::array<double, 8> tenOn432{};
  tenOn432[7] = 9936;
  const std::pair<int64_t, int> dial[] = {
      {63'999'999, 0}, {64'000'000, 8}, {564'000'000, 8}, {564'000'001, 0}};
  for (auto [hz, want] : dial) EXPECT_EQ(BandOfRadioFrequency(hz, tenOn432, 2), want) << hz;
}

TEST(RadioBands, TheFrequencyPlusTheOffsetPicksTheBand) {
  std::array<double, 8> none{};
  std::array<double, 8> transverters{};
  transverters[1] = 116;  // 144 MHz on a 28 MHz IF
  transverters[2] = 404;  // 432 MHz on the same IF
  transverters[7] = 10368 - 144;  // 10 GHz on a 144 MHz IF
  std::array<double, 8> onTwoMetres{};
  onTwoMetres[2] = 288;
  struct Case {
    int64_t hz;
    const std::array<double, 8>* offsets;
    int current, want;
  };
  const Case cases[] = {
      {50'150'000, &none, 2, 1},          {144'300'000, &none, 1, 2},
      {432'200'000, &none, 2, 3},         {1'296'200'000, &none, 2, 4},
      {2'320'200'000, &none, 2, 5},       {3'400'100'000, &none, 2, 6},
      {5'760'100'000, &none, 2, 7},       {10'368'100'000, &none, 2, 8},
      {28'200'000, &none, 2, 0},          {0, &none, 2, 0},
      {146'000'000, &none, 2, 2},         {148'500'000, &none, 2, 0},
      {28'200'000, &transverters, 1, 2},  // one IF, two bands: the lowest
      {28'200'000, &transverters, 3, 3},  // ... unless the current one fits
      // 144 MHz has a transverter here: the radio's 144.2 is 10 GHz
      {144'200'000, &transverters, 2, 8},
      // 432 MHz on a 144 MHz IF, 144 MHz itself without one: both fit
      {144'200'000, &onTwoMetres, 2, 2},
      {144'200'000, &onTwoMetres, 3, 3},
      {144'200'000, &onTwoMetres, 1, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BandOfRadioFrequency(c.hz, *c.offsets, c.current), c.want) << c.hz << " on band " << c.current;
  EXPECT_EQ(FrequencyText(28'200'000, 116), "144.200 MHz");
  EXPECT_EQ(FrequencyText(144'100'000, 10368 - 144), "10368.100 MHz");
}

}  // namespace
}  // namespace korvant::testing
