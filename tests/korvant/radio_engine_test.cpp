// The radio engine's policy on a fake device: when it probes, opens, polls
// and retries, when a turn is over, where a bearing goes in the rotator's
// range and what the operator is told. No daemon, no Hamlib: the fake
// answers as the test sets it, on the test's own time line.
#include "korvant/engine/radio/radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace radio_engine_test {
namespace {

namespace cp = console::platform;
namespace kr = korvant;

// The test sets the answers and return codes; the calls below count their use and note what was
// sent or opened. One fresh object per test resets everything.
struct Fake {
  std::string libraryProblem;  // what prepare answers
  // the daemon's port, the rotator, the radio
  bool answers = true;
  int probes = 0;
  int rotatorOpenRc = cp::kDeviceOk;
  double minAz = 0, maxAz = 360;
  int rotatorOpens = 0, rotatorCloses = 0;
  bool rotatorOpen = false;
  double az = 0, el = 0;
  int positionRc = cp::kDeviceOk;  // get and set
  // Returned by the set call alone. A bearing that is not accepted is not added to the list of
  // sent ones.
  int setRc = cp::kDeviceOk;
  std::vector<double> sent;  // the positions the engine set
  int positionReads = 0;
  int stops = 0;
  int rigOpenRc = cp::kDeviceOk;
  int rigOpens = 0;
  bool rigOpen = false;
  int64_t hz = 144'300'000;
  std::string mode = "CW";
  int readRc = cp::kDeviceOk;
  int rigReads = 0;
};
// Global because the calls below are lambdas without captures, which can reach nothing else.
Fake fake;
// Their addresses serve as device handles. The close calls compare them, so a mix-up of rotator
// and radio shows.
int rotatorHandle, rigHandle;

// The entries are matched by position: prepare, probe, then open, set, read, stop and close for
// the rotator, and open, read, set and close for the radio. Their order has to follow the members
// of the struct.
const cp::RadioDeviceCalls kFakeCalls{
    [] { return fake.libraryProblem; },
    [](const std::string&) {
      ++fake.probes;
      return fake.answers;
    },
    [](const cp::DeviceLinkSetting&, void** rot, double* minAz, double* maxAz) {
      // Counted before the return code is looked at, so failed attempts are included. Handle and
      // range are filled in only on success.
      ++fake.rotatorOpens;
      if (fake.rotatorOpenRc != cp::kDeviceOk) return fake.rotatorOpenRc;
      fake.rotatorOpen = true;
      *rot = &rotatorHandle;
      *minAz = fake.minAz;
      *maxAz = fake.maxAz;
      return cp::kDeviceOk;
    },
    [](void*, double az, double) {
      if (fake.setRc == cp::kDeviceOk) fake.sent.push_back(az);
      return fake.setRc;
    },
    [](void*, double* az, double* el) {
      ++fake.positionReads;
      *az = fake.az;
      *el = fake.el;
      // The values are filled in even when the code reports a failure, so the engine has to go by
      // the code.
      return fake.positionRc;
    },
    [](void*) {
      ++fake.stops;
      return cp::kDeviceOk;
    },
    [](void* rot) {
      EXPECT_EQ(rot, &rotatorHandle);
      ++fake.rotatorCloses;
      fake.rotatorOpen = false;
    },
    [](const cp::DeviceLinkSetting&, void** rig) {
      ++fake.rigOpens;
      if (fake.rigOpenRc != cp::kDeviceOk) return fake.rigOpenRc;
      fake.rigOpen = true;
      *rig = &rigHandle;
      return cp::kDeviceOk;
    },
    [](void*, int64_t* hz, std::string* mode) {
      ++fake.rigReads;
      *hz = fake.hz;
      *mode = fake.mode;
      return fake.readRc;
    },
    [](void*, int64_t hz, std::string_view mode) {
      // What is set here is what the next reading returns, as with a real radio.
      fake.hz = hz;
      fake.mode = mode;
      return cp::kDeviceOk;
    },
    [](void* rig) {
      EXPECT_EQ(rig, &rigHandle);
      fake.rigOpen = false;
    },
};

// The daemon kind goes through the probe first, the other does not. Model 5 is the number that
// turns up in the messages about an unknown model.
cp::DeviceLinkSetting Link(cp::LinkKind kind) {
  cp::DeviceLinkSetting s;
  s.kind = kind;
  s.model = kind == cp::LinkKind::Daemon ? cp::kRigctldModel : 5;
  s.path = kind == cp::LinkKind::Daemon ? "127.0.0.1:4532" : "/dev/ttyUSB0";
  return s;
}

using Messages = std::vector<std::string>;

class RadioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake{};
    kr::UseRadioDevices(&kFakeCalls);
    // With manual polls the engine moves on only when a test calls PollRadioDevices, and the time
    // passed in is its clock.
    kr::UseManualRadioPolls(true);
  }
  // Control is stopped while the fake calls are still in place, then started with two empty
  // settings so that no device stays configured. The real calls come back after that.
  void TearDown() override {
    kr::StopRadioControl();
    kr::StartRadioControl({}, {});
    kr::UseRadioDevices(nullptr);
    kr::UseManualRadioPolls(false);
  }
  // The first setting is the rotator and the second the radio; an empty one leaves that device
  // out.
  static void StartRotator(cp::LinkKind kind = cp::LinkKind::Hamlib) { kr::StartRadioControl(Link(kind), {}); }
  static void StartRadio(cp::LinkKind kind = cp::LinkKind::Hamlib) { kr::StartRadioControl({}, Link(kind)); }
};

TEST_F(RadioEngineTest, ADaemonIsProbedBeforeItIsOpenedAndASerialDeviceIsNot) {
  StartRadio(cp::LinkKind::Daemon);
  fake.answers = false;
  kr::PollRadioDevices(0);
  EXPECT_EQ(fake.probes, 1);
  EXPECT_EQ(fake.rigOpens, 0);  // never handed to the library while it does not answer
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"RADIO NOT ANSWERING - RETRYING"});
  // probed again every three seconds, quietly
  kr::PollRadioDevices(2999);
  // The wait runs from the last attempt: tried at 0, due at 3000 and then at 6000. The daemon
  // answers again before 5999, but that poll is still too early.
  EXPECT_EQ(fake.probes, 1);
  kr::PollRadioDevices(3000);
  EXPECT_EQ(fake.probes, 2);
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
  fake.answers = true;
  kr::PollRadioDevices(5999);
  EXPECT_FALSE(kr::RadioConnected());
  kr::PollRadioDevices(6000);
  EXPECT_EQ(fake.probes, 3);
  EXPECT_EQ(fake.rigOpens, 1);
  EXPECT_TRUE(kr::RadioConnected());
  // The first connection after a failed start; a radio that had been connected before is announced
  // with AGAIN.
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"RADIO CONNECTED"});

  kr::StopRadioControl();
  // New counters for the serial case. The time may begin at 0 again because stopping also forgot
  // the old retry schedule.
  fake = Fake{};
  StartRadio(cp::LinkKind::Hamlib);
  kr::PollRadioDevices(0);
  EXPECT_EQ(fake.probes, 0);
  EXPECT_EQ(fake.rigOpens, 1);
  EXPECT_TRUE(kr::RadioConnected());
  EXPECT_TRUE(kr::TakeRadioMessages().empty());  // up at once: nothing to tell
}

TEST_F(RadioEngineTest, TheRadioIsReadFourTimesASecondAndTheRotatorOnceASecondWhileIdle) {
  kr::StartRadioControl(Link(cp::LinkKind::Hamlib), Link(cp::LinkKind::Hamlib));
  fake.hz = 432'200'000;
  fake.mode = "USB";
  // The counts are running totals after the poll at that time.
  struct Step {
    int64_t now;
    int rigReads, positionReads;
  };
  // open and read at 0; the radio 250 ms after its last reading, the
  // rotator 1000 ms after its own (a late round moves the next one on)
  const Step steps[] = {{0, 1, 1},   {249, 1, 1},  {250, 2, 1},  {400, 2, 1},  {500, 3, 1},
                        {999, 4, 1}, {1000, 4, 2}, {1248, 4, 2}, {1249, 5, 2}, {2000, 6, 3}};
  // The reading due at 750 happens at 999 because no poll came earlier. The next is then due at
  // 1249, not 1000, so 1248 still adds nothing.
  for (const Step& s : steps) {
    kr::PollRadioDevices(s.now);
    EXPECT_EQ(fake.rigReads, s.rigReads) << s.now;
    EXPECT_EQ(fake.positionReads, s.positionReads) << s.now;
  }
  EXPECT_EQ(kr::RadioReadings(), 6u);
  EXPECT_EQ(kr::RadioFrequency(), 432'200'000);
  EXPECT_EQ(kr::RadioMode(), kr::RadioModeKind::Phone);
}

TEST_F(RadioEngineTest, ALostDeviceIsToldOnceRetriedEveryThreeSecondsAndItsReturnTold) {
  StartRadio();
  kr::PollRadioDevices(0);
  ASSERT_EQ(kr::RadioFrequency(), 144'300'000);
  // Any code for a lost connection closes the device; frequency and mode must not keep their last
  // values.
  fake.readRc = -6;  // the connection went
  kr::PollRadioDevices(250);
  EXPECT_FALSE(kr::RadioConnected());
  EXPECT_FALSE(fake.rigOpen);  // closed, not left half open
  EXPECT_EQ(kr::RadioFrequency(), 0);
  EXPECT_EQ(kr::RadioMode(), kr::RadioModeKind::Unknown);
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"RADIO NOT ANSWERING - RETRYING"});
  fake.rigOpenRc = -6;
  struct Step {
    int64_t now;
    int opens;
  };
  // Counted from the failure at 250, the retries fall at 3250, 6250 and 9250. The first of the
  // four opens is the one at time 0.
  const Step steps[] = {{3249, 1}, {3250, 2}, {6249, 2}, {6250, 3}, {9250, 4}};
  for (const Step& s : steps) {
    kr::PollRadioDevices(s.now);
    EXPECT_EQ(fake.rigOpens, s.opens) << s.now;
  }
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
  // Both codes have to be good again: the radio is read in the same poll that opens it, and a
  // failed reading would lose it at once.
  fake.rigOpenRc = cp::kDeviceOk;
  fake.readRc = cp::kDeviceOk;
  kr::PollRadioDevices(12250);
  EXPECT_TRUE(kr::RadioConnected());
  EXPECT_EQ(kr::RadioFrequency(), 144'300'000);
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"RADIO CONNECTED AGAIN"});
}

TEST_F(RadioEngineTest, AModelTheLibraryDoesNotKnowIsToldOnceAndNeverTriedAgain) {
  fake.rigOpenRc = cp::kDeviceNoModel;
  StartRadio();
  // 120 polls over a minute, time for about twenty retries if the failure were taken as temporary.
  for (int64_t now = 0; now < 60000; now += 500) kr::PollRadioDevices(now);
  EXPECT_EQ(fake.rigOpens, 1);
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"RADIO: NO HAMLIB MODEL 5"});
}

TEST_F(RadioEngineTest, WithoutTheLibraryEachDeviceIsToldOnceAndNothingIsOpened) {
  fake.libraryProblem = "Hamlib (libhamlib.so.4) is not installed: install libhamlib4";
  kr::StartRadioControl(Link(cp::LinkKind::Daemon), Link(cp::LinkKind::Hamlib));
  for (int64_t now = 0; now < 60000; now += 500) kr::PollRadioDevices(now);
  // The counters only go up, so a sum of zero means that none of the three calls was made.
  EXPECT_EQ(fake.probes + fake.rotatorOpens + fake.rigOpens, 0);
  EXPECT_EQ(kr::TakeRadioMessages(), (Messages{"ROTATOR: Hamlib (libhamlib.so.4) is not installed: install libhamlib4",
                                               "RADIO: Hamlib (libhamlib.so.4) is not installed: install libhamlib4"}));
  // still configured (the operator sees why), never connected
  EXPECT_TRUE(kr::RadioConfigured());
  EXPECT_FALSE(kr::RadioConnected());
  // A turn without a rotator is answered with a message at the next poll and leaves no turn
  // pending.
  kr::TurnAntenna(90);
  kr::PollRadioDevices(60000);
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR NOT CONNECTED"});
  EXPECT_FALSE(kr::AntennaTurning());
}

TEST_F(RadioEngineTest, TheBearingIsSentIntoTheRotatorsRangeTheNearWayFromWhereItStands) {
  struct Case {
    double minAz, maxAz, standing, bearing, sent;
  };
  // A bearing may be shifted by full turns. Standing at 400, 30 could be 30 or 390, and 390 is
  // just 10 degrees away; from 100 the plain 30 is nearer. In the last case 2 lies 3 degrees from
  // the limit 5, but 7 from 355.
  const Case cases[] = {
      {-180, 180, 0, 353, -7},    // west of north
      {0, 450, 400, 30, 390},     // on round through the overlap
      {0, 450, 100, 30, 30},
      {0, 360, 0, -10, 350},
      {5, 355, 100, 2, 5},        // the dead zone: the nearer limit
  };
  for (const Case& c : cases) {
    fake = Fake{};
    fake.minAz = c.minAz;
    fake.maxAz = c.maxAz;
    fake.az = c.standing;
    StartRotator();
    // Opens the rotator and reads where it stands, which the choice of the near way depends on.
    // The turn itself goes out with the next poll.
    kr::PollRadioDevices(0);
    ASSERT_TRUE(kr::RotatorConnected());
    EXPECT_EQ(kr::RotatorRange(), std::make_pair(c.minAz, c.maxAz));
    kr::TurnAntenna(c.bearing);
    kr::PollRadioDevices(10);
    ASSERT_EQ(fake.sent.size(), 1u) << c.bearing;
    EXPECT_DOUBLE_EQ(fake.sent[0], c.sent) << c.bearing << " in " << c.minAz << ".." << c.maxAz;
    // The range is read when the rotator is opened, so each case needs a new start.
    kr::StopRadioControl();
  }
}

TEST_F(RadioEngineTest, ATurnIsOverWhenTheAntennaStandsAtTheTargetOrHasNotMovedForEightSeconds) {
  fake.az = 10;
  StartRotator();
  kr::PollRadioDevices(0);
  kr::TurnAntenna(90);
  kr::PollRadioDevices(1000);  // sent, and read back at once
  EXPECT_EQ(fake.sent, std::vector<double>{90});
  EXPECT_EQ(fake.positionReads, 2);
  // It does not move: turning until 8 s after the turn was sent.
  for (int64_t now = 1250; now <= 9000; now += 250) {
    kr::PollRadioDevices(now);
    ASSERT_TRUE(kr::AntennaTurning()) << now;
  }
  // From 1250 to 9000 there are 32 polls 250 ms apart, each with one reading. At 9000 exactly 8
  // seconds have passed and the turn still counts; the poll at 9250 ends it.
  EXPECT_EQ(fake.positionReads, 2 + 32);  // read every 250 ms while turning
  kr::PollRadioDevices(9250);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_EQ(kr::AntennaBearing(), 10.0);
  kr::PollRadioDevices(9500);  // idle again: once a second
  EXPECT_EQ(fake.positionReads, 35);
  kr::PollRadioDevices(10250);
  EXPECT_EQ(fake.positionReads, 36);

  // One that moves is followed however long it takes, and a degree short of
  // the target it is there once it stands still.
  kr::TurnAntenna(200);
  int64_t now = 20000;
  kr::PollRadioDevices(now);
  // One degree per poll makes a turn of about 47 seconds, far beyond 8. It goes on because each
  // movement starts the wait anew.
  for (double az = 10; az < 199; az += 1) {
    fake.az = az;
    kr::PollRadioDevices(now += 250);
    ASSERT_TRUE(kr::AntennaTurning()) << az;
  }
  fake.az = 199.2;
  kr::PollRadioDevices(now += 250);
  EXPECT_TRUE(kr::AntennaTurning());  // it came this far in the last quarter second
  // The second reading of 199.2 shows that the antenna stands still, and 0.8 degrees from the
  // target is near enough.
  kr::PollRadioDevices(now += 250);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_DOUBLE_EQ(*kr::AntennaBearing(), 199.2);
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
}

TEST_F(RadioEngineTest, ARefusedBearingIsToldAndAFailedCallLosesTheRotator) {
  fake.az = 45;
  StartRotator();
  kr::PollRadioDevices(0);
  // This code means that the device answered but did not take the value, so the turn ends and the
  // connection stays. Other failures, like the -5 below, close the rotator.
  fake.setRc = cp::kDeviceInvalid;
  kr::TurnAntenna(90);
  ASSERT_TRUE(kr::AntennaTurning());
  kr::PollRadioDevices(100);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_TRUE(kr::RotatorConnected());
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR REFUSED THE BEARING"});

  fake.setRc = -5;  // timed out
  kr::TurnAntenna(90);
  kr::PollRadioDevices(200);
  EXPECT_FALSE(kr::RotatorConnected());
  EXPECT_FALSE(fake.rotatorOpen);
  EXPECT_FALSE(kr::AntennaBearing());
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR NOT ANSWERING - RETRYING"});
  // a turn asked for while it is away is not kept for later
  kr::TurnAntenna(120);
  kr::PollRadioDevices(300);
  EXPECT_FALSE(kr::AntennaTurning());
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR NOT CONNECTED"});
  fake.setRc = cp::kDeviceOk;
  // Three seconds after the loss at 200; the poll at 300 did not move the retry.
  kr::PollRadioDevices(3200);
  EXPECT_TRUE(kr::RotatorConnected());
  // Neither the failed 90 nor the 120 asked for in between is sent after the return.
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR CONNECTED AGAIN"});
}

TEST_F(RadioEngineTest, ARangeOfNoRealRotatorIsToldClosedAndNotAskedAgain) {
  // 721 degrees from end to end. The range is known only once the rotator is open, hence one open
  // and one close.
  fake.minAz = -180;
  fake.maxAz = 541;  // just over two turns
  StartRotator();
  for (int64_t now = 0; now < 60000; now += 500) kr::PollRadioDevices(now);
  EXPECT_EQ(fake.rotatorOpens, 1);
  EXPECT_EQ(fake.rotatorCloses, 1);
  EXPECT_FALSE(kr::RotatorConnected());
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR: RANGE -180 TO 541 NOT USABLE"});
}

TEST_F(RadioEngineTest, StopIsSentAndTheTurnEnds) {
  StartRotator();
  kr::PollRadioDevices(0);
  kr::TurnAntenna(200);
  kr::PollRadioDevices(10);
  ASSERT_TRUE(kr::AntennaTurning());
  kr::StopAntenna();
  // The turn is over for the caller at once, while the stop itself reaches the device with the
  // next poll.
  EXPECT_FALSE(kr::AntennaTurning());
  kr::PollRadioDevices(20);
  EXPECT_EQ(fake.stops, 1);
  EXPECT_FALSE(kr::AntennaTurning());
}

TEST_F(RadioEngineTest, TheReportsWaitOldestFirstAndAtMostSixteenOfThem) {
  fake.rotatorOpenRc = cp::kDeviceNoModel;
  StartRotator();
  kr::PollRadioDevices(0);
  // Twenty refused turns and the report about the model make 21 messages. The first 16 are kept
  // and the later ones dropped, so the cause stays at the top.
  for (int i = 0; i < 20; ++i) {
    kr::TurnAntenna(i);
    kr::PollRadioDevices(100 + i);
  }
  Messages messages = kr::TakeRadioMessages();
  ASSERT_EQ(messages.size(), 16u);
  EXPECT_EQ(messages[0], "ROTATOR: NO HAMLIB MODEL 5");
  for (size_t i = 1; i < messages.size(); ++i) EXPECT_EQ(messages[i], "ROTATOR NOT CONNECTED");
  EXPECT_TRUE(kr::TakeRadioMessages().empty());
  // Taking the messages emptied the queue, so new ones find room again.
  kr::TurnAntenna(1);
  kr::PollRadioDevices(200);
  EXPECT_EQ(kr::TakeRadioMessages(), Messages{"ROTATOR NOT CONNECTED"});
}

TEST(RadioModes, TheModesByTheirNames) {
  struct Case {
    const char* name;
    kr::RadioModeKind kind;
  };
  // CWR counts as CW, but PKTUSB is not taken for phone although it contains USB. An empty name is
  // unknown rather than other.
  const Case cases[] = {
      {"CW", kr::RadioModeKind::Cw},      {"CWR", kr::RadioModeKind::Cw},       {"USB", kr::RadioModeKind::Phone},
      {"LSB", kr::RadioModeKind::Phone},  {"FM", kr::RadioModeKind::Phone},     {"AM", kr::RadioModeKind::Other},
      {"PKTUSB", kr::RadioModeKind::Other}, {"", kr::RadioModeKind::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(kr::KindOfMode(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace radio_engine_test
