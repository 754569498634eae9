// The network engine with a fake link: no broker, the published messages
// kept in a list, the received ones handed in by the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "console/platform/mqtt.h"
#include "korvant/data/logfile.h"
#include "korvant/engine/network/netsettings.h"
#include "korvant/engine/network/network.h"
#include "tests/hamlib_daemon.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

// Stands in for the broker behind the engine's link. sent keeps every publish in order, so repeats
// can be counted, while retained holds just the latest payload per topic. Keeping them apart lets
// a test clear retained to play a broker restarted empty without losing the count of what was
// sent.
struct NetworkFake {
  std::vector<std::tuple<std::string, std::string, bool>> sent;  // topic, payload, retain
  std::map<std::string, std::string> retained;                   // the broker's
  // Index 0 is band 1, so ownLogs[1] is band 2 (144) and ownLogs[3] is band 4 (1G2).
  std::array<std::vector<QsoRecord>, kBandCount> ownLogs;
};
// Global because the two callbacks below take no context argument. SetUp replaces it, so no test
// sees another's messages.
NetworkFake netFake;

// Copies both views into strings, since the list outlives the call. It answers true every time,
// even between NetworkDisconnected and NetworkConnected, so a test that wants a publish lost must
// remove it from retained itself.
bool FakePublish(std::string_view topic, std::string_view payload, bool retain) {
  netFake.sent.emplace_back(topic, payload, retain);
  if (retain) netFake.retained[std::string(topic)] = std::string(payload);
  return true;
}
// Bands count from 1 here. Band 0 would turn into a huge index, so the argument must lie in
// 1..kBandCount.
std::vector<QsoRecord> FakeOwnLog(int band) { return netFake.ownLogs[static_cast<size_t>(band - 1)]; }

// A record as the logger stores it, built field by field.
QsoRecord NetQso(int number, std::string_view call, std::string_view locator, int16_t points,
                 std::string_view date = "150624", std::string_view time = "1402") {
  // Dates are DDMMYY and times HHMM: the defaults "150624" and "1402" mean 15 June 2024, 14:02.
  QsoRecord r;
  SetText(r.number, NumberText(number));
  SetText(r.date, date);
  SetText(r.time, time);
  SetText(r.call, call);
  SetText(r.rstSent, "59 ");
  SetText(r.rstRcvd, "59 ");
  SetText(r.serialRcvd, "001");
  SetText(r.mode, "SSB");
  SetText(r.locator, locator);
  r.points = points;
  return r;
}
// The payload is the record's memory as it stands, 58 bytes, the same bytes the mirror file holds.
// Tests can therefore compare messages and files directly with records.
std::string NetBytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Runs each test as station STN1 in contest MYLOG. The scratch directory is a member, so it exists
// before SetUp starts the engine and outlasts the reset in TearDown. The link isn't reported as
// connected here; a test that needs that calls NetworkConnected itself, and sent starts out empty.
struct NetworkTest : ::testing::Test {
  testsupport::ScratchDir dir;
  void SetUp() override {
    netFake = NetworkFake{};
    NetworkLink link;
    link.publish = FakePublish;
    link.ownLog = FakeOwnLog;
    std::string error;
    // A failure here keeps the test body from running against an engine that never started.
    ASSERT_TRUE(StartNetworkEngine("STN1", "MYLOG", link, error)) << error;
  }
  // The engine's state is the global network, so it has to be emptied before the next test starts
  // its own engine.
  void TearDown() override { ResetNetwork(); }
};

TEST_F(NetworkTest, TopicsNameStationFirstSoThatAnAclCanHoldEachToItsOwn) {
  EXPECT_EQ(QsoTopic("STN1", "MYLOG", 2, 7), "korvant/STN1/MYLOG/qso/144/7");
  EXPECT_EQ(QsoTopic("STN1", "MYLOG", 8, 1234), "korvant/STN1/MYLOG/qso/10G/1234");
  EXPECT_EQ(PresenceTopic("STN2", "MYLOG"), "korvant/STN2/MYLOG/presence");
  EXPECT_EQ(MessageTopic("STN2", "MYLOG", "STN1"), "korvant/STN2/MYLOG/msg/STN1");
  // "+" stands for one level, the station, and "#" for all that follows, so one subscription
  // brings the QSOs, presence and messages of the whole contest. It matches this station's own
  // topics too, which is why its publishes come back and need the result Own.
  EXPECT_EQ(ContestFilter("MYLOG"), "korvant/+/MYLOG/#");
  EXPECT_EQ(MirrorFileName("STN2", 4), "MYLOG.NET/STN2/MYLOG.1G2");
}

TEST_F(NetworkTest, StoredQsoIsPublishedRetainedWithItsRecordBytes) {
  // Number 7 in the record becomes the last topic level, and band 3 becomes the name 432.
  QsoRecord r = NetQso(7, "QX1AB", "JO62QM", 412);
  PublishQso(3, r);
  ASSERT_EQ(netFake.sent.size(), 1u);
  EXPECT_EQ(std::get<0>(netFake.sent[0]), "korvant/STN1/MYLOG/qso/432/7");
  EXPECT_EQ(std::get<1>(netFake.sent[0]), NetBytes(r));
  // Retained, so that a station joining later still gets the QSO from the broker.
  EXPECT_TRUE(std::get<2>(netFake.sent[0]));
  // Our own message coming back from the broker is no drop.
  EXPECT_EQ(HandleNetworkMessage("korvant/STN1/MYLOG/qso/432/7", NetBytes(r)), Received::Own);
  // Comparing the whole array catches a count under any reason, not just the likely one.
  EXPECT_EQ(network.dropped, (std::array<uint64_t, kDropReasonCount>{}));
}

TEST_F(NetworkTest, MirrorFileHoldsTheGaplessRunInLogFormatByteForByte) {
  QsoRecord a = NetQso(1, "QX1AB", "JO62QM", 412), b = NetQso(2, "QX2CD", "JO30AA", 88),
            c = NetQso(3, "QX3EF", "KN18AA", 901);
  const std::string file = "MYLOG.NET/STN2/MYLOG.144";
  // QSO 3 comes first on purpose. It is accepted and held in memory, but the file may contain only
  // the unbroken run starting at QSO 1.
  EXPECT_EQ(HandleNetworkMessage("korvant/STN2/MYLOG/qso/144/3", NetBytes(c)), Received::Mirrored);
  FlushMirrors();
  EXPECT_FALSE(std::filesystem::exists(file));  // no QSO 1 yet: no log to show
  HandleNetworkMessage("korvant/STN2/MYLOG/qso/144/1", NetBytes(a));
  FlushMirrors();
  // QSO 3 is still held back, because 2 is missing and the run ends after 1.
  EXPECT_EQ(testsupport::ReadFile(file), NetBytes(a));
  HandleNetworkMessage("korvant/STN2/MYLOG/qso/144/2", NetBytes(b));
  FlushMirrors();
  // QSO 2 closes the gap, so the held QSO 3 enters the file without being sent again.
  EXPECT_EQ(testsupport::ReadFile(file), NetBytes(a) + NetBytes(b) + NetBytes(c));
  // A wipe arrives as the record again: the mirror follows.
  QsoRecord wiped = b;
  // Only the copy is marked. It keeps number 2, so it arrives on the same topic and takes the old
  // record's place instead of adding a fourth.
  MarkWiped(wiped);
  HandleNetworkMessage("korvant/STN2/MYLOG/qso/144/2", NetBytes(wiped));
  FlushMirrors();
  EXPECT_EQ(testsupport::ReadFile(file), NetBytes(a) + NetBytes(wiped) + NetBytes(c));
  // The log reader of the other programs takes it as a log.
  std::optional<LogContents> log = ReadLogFile(file);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->records.size(), 3u);
  // The file is a whole number of records long, 3 x 58 = 174 bytes, with nothing left over.
  EXPECT_EQ(log->strayBytes, 0u);
}

// Each case must be refused, raise exactly one counter by exactly one, and leave no trace in the
// mirrors, the notices or the scratch directory.
TEST_F(NetworkTest, HostileMessagesAreDroppedCountedAndWriteNothing) {
  const std::string good = NetBytes(NetQso(1, "QX1AB", "JO62QM", 412));
  // Changes one byte of an otherwise valid record, so a refusal can only come from that byte. A
  // text field starts with its length byte: offset 17 is the length of the call, and offset 18 is
  // its first character.
  auto with = [&](size_t offset, uint8_t byte) {
    std::string s = good;
    s[offset] = static_cast<char>(byte);
    return s;
  };
  QsoRecord negative = NetQso(1, "QX1AB", "JO62QM", 0);
  negative.points = -5;
  QsoRecord wipedWithPoints = NetQso(1, "QX1AB", "JO62QM", 100);
  // The marker is written by hand because the points must stay at 100. A wiped record that still
  // carries points is refused, while the one made with MarkWiped in the mirror test is accepted.
  SetText(wipedWithPoints.locator, WipeMarker);
  struct Case {
    std::string topic, payload;
    DropReason reason;
  };
  // The reason matters as much as the refusal. A presence naming STN3 on STN2's topic is well
  // formed but counts as ForeignName, whereas one without a station is BadPresence. Number "01" is
  // refused because it would give QSO 1 a second topic, and topic number 2 with record number 1
  // because the two must agree.
  const std::vector<Case> cases = {
      {"korvant/STN2/MYLOG/qso/144/1", good.substr(0, 57), DropReason::BadRecord},        // short
      {"korvant/STN2/MYLOG/qso/144/1", good + "x", DropReason::BadRecord},                 // long
      {"korvant/STN2/MYLOG/qso/144/1", "", DropReason::BadRecord},                          // empty
      {"korvant/STN2/MYLOG/qso/144/2", good, DropReason::BadRecord},                        // number differs
      {"korvant/STN2/MYLOG/qso/144/1", with(17, 200), DropReason::BadRecord},               // call length > 14
      {"korvant/STN2/MYLOG/qso/144/1", with(18, 0x07), DropReason::BadRecord},              // control char in call
      {"korvant/STN2/MYLOG/qso/144/1", with(46, 'X'), DropReason::BadRecord},               // mode
      {"korvant/STN2/MYLOG/qso/144/1", with(6, 'A'), DropReason::BadRecord},                // date not digits
      {"korvant/STN2/MYLOG/qso/144/1", NetBytes(negative), DropReason::BadRecord},
      {"korvant/STN2/MYLOG/qso/144/1", NetBytes(wipedWithPoints), DropReason::BadRecord},
      {"korvant/STN2/OTHER/qso/144/1", good, DropReason::OtherContest},
      {"korvant/../MYLOG/qso/144/1", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/../../../etc/1", good, DropReason::BadTopic},
      {"korvant/stn2/MYLOG/qso/144/1", good, DropReason::BadTopic},                         // not the carried form
      {"korvant/A.B/MYLOG/qso/144/1", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/145/1", good, DropReason::BadTopic},                         // no such band
      {"korvant/STN2/MYLOG/qso/144/01", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/144/0", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/144/10000", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/144/-1", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/qso/144/1/x", good, DropReason::BadTopic},
      {"korvant/STN2/MYLOG/other", good, DropReason::BadTopic},
      {"other/STN2/MYLOG/qso/144/1", good, DropReason::BadTopic},
      {"korvant/STN1/MYLOG/qso/144/1", good, DropReason::ForeignName},                      // under our name
      {"korvant/STN2/MYLOG/presence", "STATION=STN3\nSTATE=online\nBAND=144\n", DropReason::ForeignName},
      {"korvant/STN2/MYLOG/presence", "STATE=online\n", DropReason::BadPresence},
      {"korvant/STN2/MYLOG/presence", "STATION=STN2\nSTATE=maybe\n", DropReason::BadPresence},
      {"korvant/STN2/MYLOG/presence", "STATION=STN2\nSTATE=online\nBAND=145\n", DropReason::BadPresence},
      {"korvant/STN2/MYLOG/presence", std::string(600, 'A'), DropReason::BadPresence},
      {"korvant/STN2/MYLOG/msg/STN1", std::string(61, 'A'), DropReason::BadMessage},
      {"korvant/STN2/MYLOG/msg/STN1", "", DropReason::BadMessage},
      {"korvant/STN2/MYLOG/msg/STN1", "hi\x1b[2J", DropReason::BadMessage},
      {"korvant/STN2/MYLOG/msg/../x", "hi", DropReason::BadTopic},
  };
  for (const Case& c : cases) {
    // The expected counters are this copy with a single one raised, so a message counted twice or
    // under a second reason fails as well.
    std::array<uint64_t, kDropReasonCount> before = network.dropped;
    EXPECT_EQ(HandleNetworkMessage(c.topic, c.payload), Received::Dropped) << c.topic;
    ++before[static_cast<size_t>(c.reason)];
    EXPECT_EQ(network.dropped, before) << c.topic << " " << DropReasonText(c.reason);
  }
  // Mirror files are brought up to date by the flush, so it has to come before the look at the
  // folder; otherwise an accepted record could go unnoticed.
  FlushMirrors();
  // Nothing mirrored, nothing shown, nothing written but the empty folder.
  for (const auto& [name, m] : network.stations)
    for (const auto& log : m.logs) EXPECT_TRUE(log.empty()) << name;
  EXPECT_TRUE(network.notices.empty());
  EXPECT_EQ(testsupport::DirectoryContents(), (std::map<std::string, std::string>{{"MYLOG.NET", "<dir>"}}));
  EXPECT_TRUE(std::filesystem::is_empty("MYLOG.NET"));
}

// The engine sends the complete log on each connect instead of remembering what the broker has.
// Three records over two bands give three publishes on the first connect and six after the second,
// with the same topics and bytes.
TEST_F(NetworkTest, EveryConnectPublishesTheWholeOwnLogAgainTheSameWay) {
  netFake.ownLogs[1] = {NetQso(1, "QX1AB", "JO62QM", 412), NetQso(2, "QX2CD", "JO30AA", 88)};
  netFake.ownLogs[3] = {NetQso(1, "QX9ZZ", "JO50AA", 77)};
  NetworkConnected();
  const std::map<std::string, std::string> expected = {
      {"korvant/STN1/MYLOG/qso/144/1", NetBytes(netFake.ownLogs[1][0])},
      {"korvant/STN1/MYLOG/qso/144/2", NetBytes(netFake.ownLogs[1][1])},
      {"korvant/STN1/MYLOG/qso/1G2/1", NetBytes(netFake.ownLogs[3][0])},
  };
  EXPECT_EQ(netFake.retained, expected);
  EXPECT_EQ(netFake.sent.size(), 3u);
  // A broker restarted empty: the next connect makes it whole again.
  netFake.retained.clear();
  NetworkDisconnected("connection lost");
  NetworkConnected();
  EXPECT_EQ(netFake.retained, expected);
  EXPECT_EQ(netFake.sent.size(), 6u);
}

TEST_F(NetworkTest, BothSidesOfASplitConvergeWhenItHeals) {
  // STN2's log as STN2 holds it; before the split STN1 had its first two.
  std::vector<QsoRecord> theirs = {NetQso(1, "QX1AB", "JO62QM", 412), NetQso(2, "QX2CD", "JO30AA", 88)};
  // Band 2 is 144. These two records give STN1 a mirror that is already filled when the split
  // begins.
  for (const QsoRecord& r : theirs)
    HandleNetworkMessage(QsoTopic("STN2", "MYLOG", 2, std::stoi(Text(r.number))), NetBytes(r));
  NetworkConnected();
  NetworkDisconnected("connection lost");
  // During the split both sides log; STN1's publishes reach a broker that
  // is lost with the split (a new broker on the other side).
  netFake.ownLogs[1] = {NetQso(1, "QX7AA", "JO62QM", 400), NetQso(2, "QX7BB", "JO62QM", 400)};
  // Only QSO 2 is published during the split, and the next line takes it off the broker again.
  // Both own QSOs can therefore only return through the full resend on the next connect.
  PublishQso(2, netFake.ownLogs[1][1]);
  netFake.retained.clear();
  // STN2 both adds QSO 3 and edits QSO 1, so the mirror has to replace a record it already holds
  // as well as grow.
  theirs.push_back(NetQso(3, "QX3EF", "KN18AA", 901));
  QsoRecord edited = theirs[0];
  SetText(edited.locator, "JO62QN");
  theirs[0] = edited;
  // Healed: STN1 republishes, STN2 republishes and the broker hands it over.
  NetworkConnected();
  // The whole log is handed over, including the unchanged QSO 2; receiving a record a second time
  // must leave the mirror as it was.
  for (const QsoRecord& r : theirs)
    HandleNetworkMessage(QsoTopic("STN2", "MYLOG", 2, std::stoi(Text(r.number))), NetBytes(r));
  FlushMirrors();
  std::string expectedMirror;
  for (const QsoRecord& r : theirs) expectedMirror += NetBytes(r);
  EXPECT_EQ(testsupport::ReadFile("MYLOG.NET/STN2/MYLOG.144"), expectedMirror);
  // Just the two own QSOs: records received from STN2 are mirrored but never published again by
  // this station.
  EXPECT_EQ(netFake.retained.size(), 2u);
  EXPECT_EQ(netFake.retained["korvant/STN1/MYLOG/qso/144/1"], NetBytes(netFake.ownLogs[1][0]));
  EXPECT_EQ(netFake.retained["korvant/STN1/MYLOG/qso/144/2"], NetBytes(netFake.ownLogs[1][1]));
}

TEST_F(NetworkTest, PresenceWillAndWhatTheOperatorIsShown) {
  HandleNetworkMessage("korvant/STN2/MYLOG/presence",
                       "STATION=STN2\nSTATE=online\nBAND=432\nMODE=CW\nOPERATOR=DL1XYZ\nFREQ=432200000\n");
  HandleNetworkMessage("korvant/STN2/MYLOG/qso/432/1", NetBytes(NetQso(1, "QX1AB/P", "JO62QM", 412)));
  HandleNetworkMessage("korvant/STN3/MYLOG/qso/144/1", NetBytes(NetQso(1, "QX1AB", "JO62QM", 412)));
  EXPECT_EQ(OnlineStationsOnBand(3), std::vector<std::string>{"STN2"});
  // STN3 has logged on 144 but sent no presence, and a QSO alone doesn't make a station count as
  // online.
  EXPECT_TRUE(OnlineStationsOnBand(2).empty());
  // The portable suffix is the same station, as in the dupe check.
  EXPECT_EQ(StationsWithCallOnBand("QX1AB", 3), std::vector<std::string>{"STN2"});
  // One bit per band, bit band - 1: STN3 on band 2 gives 0b010 and STN2 on band 3 gives 0b100,
  // together 0b110.
  EXPECT_EQ(OtherStationsBandsOfCall("QX1AB"), 0b110);
  EXPECT_EQ(OtherStationsBandsOfCall("QX9ZZ"), 0);
  // Learnt pairs from both.
  ASSERT_EQ(network.learnt.size(), 2u);
  // Pairs are kept in order of arrival, so the first is STN2's from band 3.
  EXPECT_EQ(network.learnt[0].locator, "JO62QM");
  EXPECT_EQ(network.learnt[0].band, 3);
  // The will: offline, the last band kept for the window, told once.
  HandleNetworkMessage("korvant/STN2/MYLOG/presence", OfflineText("STN2"));
  EXPECT_TRUE(OnlineStationsOnBand(3).empty());
  EXPECT_EQ(network.stations["STN2"].band, 3);
  EXPECT_EQ(network.notices.back(), "NET: STN2 is offline");
  // Own presence: published when it changes.
  UpdatePresence(2, kSsb, "OP1", 144300000);
  // The same values again, so nothing more goes out and sent stays at one message.
  UpdatePresence(2, kSsb, "OP1", 144300000);
  ASSERT_EQ(netFake.sent.size(), 1u);
  // Reads the payload back with the parser used for other stations' presence, checking writer and
  // reader against each other.
  std::optional<Presence> p = ParsePresence(std::get<1>(netFake.sent[0]));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->station, "STN1");
  EXPECT_EQ(p->band, 2);
  EXPECT_EQ(p->frequencyHz, 144300000);
}

TEST_F(NetworkTest, MessagesToThisStationOrAllAreShownOthersNot) {
  EXPECT_EQ(HandleNetworkMessage("korvant/STN2/MYLOG/msg/STN1", "QX1AB QRV 1296"), Received::Message);
  EXPECT_EQ(HandleNetworkMessage("korvant/STN2/MYLOG/msg/ALL", "beer"), Received::Message);
  // A message for a third station yields Own: it is ignored, but not counted as a drop.
  EXPECT_EQ(HandleNetworkMessage("korvant/STN2/MYLOG/msg/STN3", "not you"), Received::Own);
  EXPECT_EQ(network.notices, (std::deque<std::string>{"STN2: QX1AB QRV 1296", "STN2: beer"}));
  std::string reply;
  // The name is given in small letters and comes out as STN2 in the topic, the only form the
  // receiving side accepts.
  EXPECT_TRUE(SendOperatorMessage("stn2", "QSY 432.2", reply));
  ASSERT_EQ(netFake.sent.size(), 1u);
  EXPECT_EQ(std::get<0>(netFake.sent[0]), "korvant/STN1/MYLOG/msg/STN2");
  // Not retained, or a station joining later would be shown old messages as if they were new.
  EXPECT_FALSE(std::get<2>(netFake.sent[0]));
  // A slash in the name would add a topic level.
  EXPECT_FALSE(SendOperatorMessage("ST/N2", "x", reply));
  // 61 characters is also the length refused on receipt, so a sender learns of it at once instead
  // of having the text dropped at the other end.
  EXPECT_FALSE(SendOperatorMessage("STN2", std::string(61, 'x'), reply));
}

TEST_F(NetworkTest, UnreachableBrokerIsToldOnceAndItsReturnToo) {
  NetworkDisconnected("Connection refused");
  NetworkDisconnected("Connection refused");
  NetworkDisconnected("Connection refused");
  // No connect came before these calls, so a broker missing from the very start is told like one
  // that was lost, and the repeats add nothing.
  ASSERT_EQ(network.notices.size(), 1u);
  EXPECT_NE(network.notices[0].find("unreachable"), std::string::npos);
  NetworkConnected();
  EXPECT_EQ(network.notices.back(), "NET: connected to the broker");
}

// The clock stands at 00:05 on 16 June, so most of the records belong to the previous day and the
// ages have to be worked out across midnight.
TEST(NetworkStats, CountsScoreRatesAndLastQsoByHand) {
  console::platform::DateTime now;
  now.year = 2024, now.month = 6, now.day = 16, now.hour = 0, now.minute = 5;
  std::vector<QsoRecord> records = {
      NetQso(1, "QX1AB", "JO62QM", 100, "150624", "2300"),  // 65 min ago
      NetQso(2, "QX2CD", "JO62QM", 200, "150624", "2306"),  // 59 min ago
      NetQso(3, "QX3EF", "JO62QM", 300, "150624", "2355"),  // 10 min ago
      NetQso(4, "QX4GH", "JO62QM", 400, "160624", "0000"),  // 5 min ago, across midnight
      NetQso(5, "QX5IJ", "JO62QM", 0, "160624", "0004"),
  };
  MarkWiped(records[4]);
  StationStats s = StatsOfRecords(records, now);
  // The wiped record is left out of everything: four QSOs remain, and 100 + 200 + 300 + 400 = 1000
  // points.
  EXPECT_EQ(s.qsos, 4);
  EXPECT_EQ(s.score, 1000);
  // Only the QSO 5 minutes old counts. The one at 2355 is exactly 10 minutes old, so the far edge
  // lies outside the window.
  EXPECT_EQ(s.rate10, 1);
  // Ages 59, 10 and 5 minutes count; 65 is too old.
  EXPECT_EQ(s.rate60, 3);
  // 0000 of the new day is later than 2355 of the old one, so the time alone can't decide. The
  // wiped 0004 isn't taken.
  EXPECT_EQ(s.lastQso, "0000 QX4GH");
}

TEST(NetworkSettings, KeysOfDevicesCfg) {
  NetworkSetting s;
  EXPECT_TRUE(ParseNetworkSettings("COM1 = /dev/ttyS0\nNETWORK = mqtt://laptop1\nSTATION = stn2\n", s).empty());
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.host, "laptop1");
  // No port was given, so the scheme decides: 1883 for mqtt and, further down, 8883 for mqtts.
  EXPECT_EQ(s.port, 1883);
  EXPECT_EQ(s.station, "STN2");
  EXPECT_TRUE(ParseNetworkSettings("NETWORK = mqtts://10.0.0.1:8884\nNETWORK.CAFILE = ca.crt\n"
                                   "NETWORK.USER = STN2\nNETWORK.PASSWORDFILE = pw.txt\n",
                                   s)
                  .empty());
  EXPECT_TRUE(s.tls);
  EXPECT_EQ(s.port, 8884);
  EXPECT_EQ(s.caFile, "ca.crt");
  EXPECT_EQ(s.passwordFile, "pw.txt");
  NetworkSetting t;
  EXPECT_TRUE(ParseNetworkSettings("NETWORK = mqtts://h\n", t).empty());
  EXPECT_EQ(t.port, 8883);
  // Each text has one faulty line and must give exactly one problem. Ports 0 and 99999 lie outside
  // the valid range, and the 17-letter station name is too long.
  for (std::string_view bad : {"NETWORK = http://h\n", "NETWORK = mqtt://\n", "NETWORK = mqtt://h:0\n",
                               "NETWORK = mqtt://h:99999\n", "NETWORK = mqtt://h:x\n", "NETWORK = mqtt://h/x\n",
                               "STATION = A/B\n", "STATION = ABCDEFGHIJKLMNOPQ\n", "NETWORK.TYPO = 1\n"}) {
    // A fresh setting each time, so nothing carries over from the line before.
    NetworkSetting u;
    EXPECT_EQ(ParseNetworkSettings(bad, u).size(), 1u) << bad;
  }
  // The password never shows, not even in a fault of its own line.
  NetworkSetting v;
  // The second line uses the password as host name with an invalid port, so a problem text that
  // quoted the line would reveal it.
  std::vector<std::string> problems = ParseNetworkSettings("NETWORK.PASSWORD = hunter2\nNETWORK = mqtt://hunter2:x\n", v);
  for (const std::string& p : problems) EXPECT_EQ(p.find("hunter2"), std::string::npos) << p;
  EXPECT_EQ(v.password, "hunter2");
  // The name is cut at the first dot and put in capitals; if nothing usable is left, a fixed name
  // is used.
  EXPECT_EQ(DefaultStationName("field-laptop.local"), "FIELD-LAPTOP");
  EXPECT_EQ(DefaultStationName("..."), "STATION");
}

// ---- over a real broker: mosquitto started by the test on 127.0.0.1 and a
// free port, another station in a forked child, the broker killed and
// started again empty.


namespace cp = console::platform;

// Waits for a state, checking often; false once the deadline passes.
bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
  // The steady clock, so a change of the system time can't shorten or stretch the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // done does more than look: the broker test calls Service inside it, so this loop is also what
  // moves the engine forward while waiting.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Returns as soon as the child is forked, before the broker accepts connections, so the caller has
// to wait for the port or for a connect.
pid_t StartBroker(int port) {
  // Without persistence a restarted broker has lost its retained messages, which the restart part
  // of the test depends on. A queue limit of 0 means no limit.
  testsupport::WriteFile("broker.conf", "listener " + std::to_string(port) +
                                            " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                            "max_queued_messages 0\nlog_dest none\n");
  pid_t pid = fork();
  if (pid == 0) {
    execlp("mosquitto", "mosquitto", "-c", "broker.conf", static_cast<char*>(nullptr));
    // Reached only if mosquitto couldn't be started. _exit ends the child at once, so it doesn't
    // run on as a second copy of the test program.
    _exit(127);
  }
  return pid;
}

void StopBroker(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  // Waits until the broker has really gone, which frees the port for a new one and leaves no
  // zombie process.
  waitpid(pid, &status, 0);
}

QsoRecord BrokerQso(int number, std::string_view call) {
  QsoRecord r;
  SetText(r.number, NumberText(number));
  SetText(r.date, "150624");
  SetText(r.time, "1402");
  SetText(r.call, call);
  SetText(r.rstSent, "59 ");
  SetText(r.rstRcvd, "59 ");
  SetText(r.serialRcvd, "001");
  SetText(r.mode, "SSB");
  SetText(r.locator, "JO62QM");
  r.points = 412;
  return r;
}

// After the fork each process has its own copy: the child fills it with STN2's log, the parent
// with STN1's.
std::vector<QsoRecord> brokerOwnLog;
// Only band 2 has QSOs; the other bands answer with an empty log.
std::vector<QsoRecord> BrokerOwnLog(int band) { return band == 2 ? brokerOwnLog : std::vector<QsoRecord>{}; }
bool BrokerPublish(std::string_view t, std::string_view p, bool retain) { return cp::PublishMqtt(t, p, retain); }

// Starts this process as a station on the broker.
void JoinAs(const std::string& station, int port) {
  // The engine is started and the subscription made before the client, so the first Connected
  // event finds both ready. The function returns void because ASSERT_TRUE requires it.
  NetworkLink link;
  link.publish = BrokerPublish;
  link.ownLog = BrokerOwnLog;
  std::string error;
  ASSERT_TRUE(StartNetworkEngine(station, "MYLOG", link, error)) << error;
  cp::MqttLinkSetting s;
  s.host = "127.0.0.1";
  s.port = port;
  s.clientId = station;
  s.keepaliveSeconds = 5;
  // The broker publishes this will if the connection ends without a proper disconnect, on the same
  // topic as the station's normal presence.
  s.willTopic = PresenceTopic(station, "MYLOG");
  s.willPayload = OfflineText(station);
  cp::SubscribeMqtt(ContestFilter("MYLOG"));
  ASSERT_TRUE(cp::StartMqtt(s, error)) << error;
}

// The engine's part of the key wait; the number of own QSOs echoed back.
int Service() {
  int own = 0;
  for (const cp::MqttEvent& e : cp::TakeMqttEvents()) {
    // Only code 0 is an accepted connection; a refused one must not set off the resend of the log.
    if (e.kind == cp::MqttEventKind::Connected && e.code == 0) NetworkConnected();
    if (e.kind == cp::MqttEventKind::Disconnected) NetworkDisconnected(cp::MqttReasonText(e.code));
    // HandleNetworkMessage must stay on the left of the &&, since it has to run for every message.
    // The topic test only decides whether an own message is counted, so that an echoed presence
    // isn't taken for a QSO.
    if (e.kind == cp::MqttEventKind::Message && HandleNetworkMessage(e.topic, e.payload) == Received::Own &&
        e.topic.find("/qso/") != std::string::npos)
      ++own;
  }
  // Once after the whole batch, not per message.
  FlushMirrors();
  return own;
}

TEST(NetworkBroker, MirrorsWillAndABrokerRestartedEmpty) {
  testsupport::ScratchDir dir;
  const int port = testsupport::FreePort();
  // Stopped by its pid however the test ends.
  struct BrokerGuard {
    pid_t pid = -1;
    ~BrokerGuard() {
      // The client stops first, then the engine, then the broker. The guard is declared after dir
      // and so is destroyed before it, while the directory is still there.
      cp::StopMqtt();
      ResetNetwork();
      if (pid > 0) StopBroker(pid);
    }
  } guard;
  // A reference, so the pid of the broker started later lands in the guard too.
  pid_t& broker = guard.pid;
  broker = StartBroker(port);
  ASSERT_TRUE(WaitUntil([&] { return testsupport::Listening(port); }));

  // STN2 in a child: its log, a hostile payload, then it dies without a
  // goodbye, as kill -9 would leave it.
  std::vector<QsoRecord> theirs = {BrokerQso(1, "QX1AB"), BrokerQso(2, "QX2CD"), BrokerQso(3, "QX3EF")};
  // Forked before this process starts its own client, so the child inherits no connection.
  pid_t child = fork();
  if (child == 0) {
    brokerOwnLog = theirs;
    JoinAs("STN2", port);
    int echoed = 0;
    bool joined = WaitUntil([&] {
      echoed += Service();
      // Called on every round, but it publishes only when something has changed.
      if (network.connected) UpdatePresence(2, kSsb, "OP2", 144300000);
      // Three echoes show that the broker has all three records before the child goes.
      return echoed >= 3;
    });
    // Sent past the engine, which would only publish real records, and retained so that STN1
    // receives it later. Number 4 comes after the valid run, so the mirror must still end at QSO
    // 3.
    cp::PublishMqtt("korvant/STN2/MYLOG/qso/144/4", "not a record", true);
    cp::PublishMqtt("korvant/STN2/MYLOG/msg/STN1", "QRV 432", false);
    WaitUntil([&] { return Service() > 100; }, 1);  // the two sent; nothing waits for it
    // _exit skips the guard's destructor, which would otherwise stop the parent's broker, and
    // closes the connection without a disconnect, which triggers the will. Code 3 tells the parent
    // that the echoes never came.
    _exit(joined ? 0 : 3);
  }
  int status = 0;
  // STN1 joins only after the child has ended, so what it learns of STN2 comes from the broker's
  // retained messages alone.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  brokerOwnLog = {BrokerQso(1, "QX7AA")};
  JoinAs("STN1", port);
  std::string expected;
  for (const QsoRecord& r : theirs) expected += RecordBytes(r);
  // File, presence and drop count are awaited together, because they may arrive in different
  // rounds of Service.
  ASSERT_TRUE(WaitUntil([&] {
    Service();
    return testsupport::ReadFile("MYLOG.NET/STN2/MYLOG.144") == expected && network.stations["STN2"].presenceSeen &&
           network.dropped[static_cast<size_t>(DropReason::BadRecord)] == 1;
  }));
  EXPECT_FALSE(network.stations["STN2"].online);  // its will
  EXPECT_EQ(network.stations["STN2"].band, 0);    // offline before this station came
  // The message was not retained: it came and went before STN1 joined.
  EXPECT_TRUE(std::none_of(network.notices.begin(), network.notices.end(),
                           [](const std::string& n) { return n.find("QRV 432") != std::string::npos; }));

  // The broker goes and comes back empty; a QSO logged meanwhile is on it
  // afterwards with the rest of the log.
  StopBroker(broker);
  // The loss has to be noticed first; otherwise network.connected could still be true from the old
  // connection in the wait after the restart.
  ASSERT_TRUE(WaitUntil([&] {
    Service();
    return !network.connected;
  }));
  // Put into the log before it is published, so the resend on the next connect includes it.
  brokerOwnLog.push_back(BrokerQso(2, "QX7BB"));
  PublishQso(2, brokerOwnLog.back());
  broker = StartBroker(port);
  // Counts from zero, so only echoes after the loss matter: two for the two own QSOs.
  int echoed = 0;
  ASSERT_TRUE(WaitUntil([&] {
    echoed += Service();
    return network.connected && echoed >= 2;
  }));
  EXPECT_FALSE(network.notices.empty());
}

}  // namespace
}  // namespace korvant
