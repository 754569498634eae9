// The operator's side of several stations on the headless screen: the
// engine started with a fake link (the published messages kept in a list,
// the received ones handed in by the test), the keys scripted, the cells read.
#include "korvant/app/netlink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

#include "console/platform/clock.h"
#include "console/platform/keyboard.h"
#include "console/platform/mqtt.h"
#include "korvant/app/commands.h"
#include "korvant/data/devicesfile.h"
#include "korvant/engine/network/network.h"
#include "run_fixture.h"
#include "tests/hamlib_daemon.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
namespace files = console::platform::files;
using console::platform::headless::PushKey;
using console::platform::headless::PushKeys;
using console::platform::headless::PushText;

constexpr uint16_t NetExt(int scan) { return static_cast<uint16_t>(scan << 8); }
constexpr uint16_t kNetAlt3 = NetExt(122), kNetAlt4 = NetExt(123), kNetAltW = NetExt(17), kNetCtrlB = 2;

struct NetLinkFake {
  std::vector<std::tuple<std::string, std::string, bool>> sent;  // topic, payload, retain
};
NetLinkFake netLinkFake;

bool NetLinkFakePublish(std::string_view topic, std::string_view payload, bool retain) {
  netLinkFake.sent.emplace_back(topic, payload, retain);
  return true;
}

QsoRecord TheirQso(int number, std::string_view call, std::string_view locator, int16_t points,
                   std::string_view time) {
  QsoRecord r;
  SetText(r.number, NumberText(number));
  SetText(r.date, "060626");  // the headless clock's day, 12:00 UTC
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
std::string Bytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

class NetLinkTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    contest.bandIndex = 2;  // 144 MHz
    netLinkFake = NetLinkFake{};
    Join("STN1");
  }
  void TearDown() override {
    ResetNetLink();
    RunTest::TearDown();
  }

  static void Join(const std::string& station) {
    NetworkLink link;
    link.publish = NetLinkFakePublish;
    std::string error;
    ASSERT_TRUE(StartNetworkEngine(station, "TEST", link, error)) << error;
    NetworkConnected();
  }
  static void Presence(const std::string& station, int band, bool online = true) {
    korvant::Presence p;
    p.station = station;
    p.online = true;
    p.band = band;
    p.mode = "SSB";
    EXPECT_EQ(HandleNetworkMessage(PresenceTopic(station, "TEST"), PresenceText(p)), Received::Presence);
    if (!online) {  // the broker hands out the will
      EXPECT_EQ(HandleNetworkMessage(PresenceTopic(station, "TEST"), OfflineText(station)), Received::Presence);
    }
  }
  static void Logged(const std::string& station, int band, const QsoRecord& r) {
    EXPECT_EQ(HandleNetworkMessage(QsoTopic(station, "TEST", band, std::stoi(Text(r.number))), Bytes(r)),
              Received::Mirrored);
  }
  static std::string MessageLine() { return hl::TextAt(15, 50, 19); }
  static std::string Screen() {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += hl::RowText(row) + "\n";
    return rows;
  }
  // The screen row whose first word is the station's name (as the window shows it).
  static std::vector<std::string> RowOf(const std::string& name) {
    for (int row = 1; row <= 25; ++row) {
      std::string text = hl::RowText(row);
      for (char& c : text)
        if (static_cast<unsigned char>(c) > 0x7E || c == '\xB3' || c == '\xBA') c = ' ';
      std::vector<std::string> w = Words(text);
      if (!w.empty() && w[0] == name) return w;
    }
    return {};
  }
  // The published QSO messages: topic -> payload, the last of each.
  static std::map<std::string, std::string> PublishedQsos() {
    std::map<std::string, std::string> m;
    for (const auto& [topic, payload, retain] : netLinkFake.sent)
      if (topic.find("/qso/") != std::string::npos) {
        EXPECT_TRUE(retain) << topic;
        m[topic] = payload;
      }
    return m;
  }
};

// Stations, bands, QSO counts, scores, rates, last QSO and state, worked out
// by hand from the records below; the headless clock stands at 12:00.
TEST_F(NetLinkTest, StationWindowListsEveryStationAndTheTotal) {
  AddLogged("DL1ABC", "JO62QM", 100);  // 12:00
  AddLogged("OK1AA", "JN79AA", 200);
  files::Replace("TEST.432", Bytes(TheirQso(1, "SP1X", "JO82AA", 50, "1130")));  // this station's other band
  Presence("STN2", 3);
  Logged("STN2", 3, TheirQso(1, "QX1A", "JO50AA", 10, "1155"));  // 5 minutes ago
  Logged("STN2", 3, TheirQso(2, "QX2B", "JO50AA", 20, "1130"));  // 30
  Logged("STN2", 3, TheirQso(3, "QX3C", "JO50AA", 30, "1030"));  // 90
  QsoRecord wiped = TheirQso(4, "QX4D", "JO50AA", 0, "1159");
  MarkWiped(wiped);
  Logged("STN2", 3, wiped);  // not counted
  Presence("STN3", 4, false);
  Logged("STN3", 4, TheirQso(1, "QX5E", "JO50AA", 7, "1159"));

  EXPECT_THROW(RunCallFieldCommand("NET"), hl::OutOfKeys);  // up, waiting for its key
  using W = std::vector<std::string>;
  EXPECT_EQ(RowOf("STN1*"), (W{"STN1*", "144", "3", "350", "2", "3", "1200", "OK1AA", "online"})) << Screen();
  EXPECT_EQ(RowOf("STN2"), (W{"STN2", "432", "3", "60", "1", "2", "1155", "QX1A", "online"})) << Screen();
  // The will says offline; the band last known stays.
  EXPECT_EQ(RowOf("STN3"), (W{"STN3", "1G2", "1", "7", "1", "1", "1159", "QX5E", "offline"})) << Screen();
  EXPECT_NE(Screen().find("TOTAL SCORE 417 "), std::string::npos) << Screen();

  ResetLoggerState();
  Join("STN1");
  PushKey('x');
  EXPECT_TRUE(RunCallFieldCommand("NET"));
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(console::dialogStack.top, nullptr);
}

// What STN1 sends with MSG is shown on STN2's message line, and only there
// (or on every station's with ALL).
TEST_F(NetLinkTest, MsgShowsOnTheMessageLineOfTheOther) {
  EXPECT_TRUE(RunCallFieldCommand("MSG STN2 QRV 1296"));
  EXPECT_EQ(MessageLine().substr(0, 17), "MSG TO STN2 SENT ");
  PushText("PSE QSY 432.210");  // the text asked for when the call field had no room
  PushKey(key::Enter);
  EXPECT_TRUE(RunCallFieldCommand("MSG STN3"));
  EXPECT_TRUE(RunCallFieldCommand("MSG ALL QRT 5 MIN"));
  ASSERT_EQ(netLinkFake.sent.size(), 3u);
  const auto sent = netLinkFake.sent;
  EXPECT_EQ(sent[0], std::make_tuple(std::string("korvant/STN1/TEST/msg/STN2"), std::string("QRV 1296"), false));
  EXPECT_EQ(sent[1], std::make_tuple(std::string("korvant/STN1/TEST/msg/STN3"), std::string("PSE QSY 432.210"), false));

  // The same messages reach STN2.
  ResetLoggerState();
  Join("STN2");
  for (const auto& [topic, payload, retain] : sent) HandleNetworkMessage(topic, payload);
  ServiceNetwork();
  EXPECT_EQ(MessageLine().substr(0, 16), "STN1: QRV 1296  ");
  cp::AdvanceClockMs(2500);  // each notice stands a while
  ServiceNetwork();
  EXPECT_EQ(MessageLine().substr(0, 20), "STN1: QRT 5 MIN     ");
  EXPECT_TRUE(network.notices.empty());  // STN3's never came up here
  // Unprintable text is dropped and counted.
  EXPECT_EQ(HandleNetworkMessage("korvant/STN1/TEST/msg/STN2", "\x1b[2J"), Received::Dropped);
  EXPECT_EQ(network.dropped[static_cast<size_t>(DropReason::BadMessage)], 1u);
}

// Ctrl-B marks the bands of the own logs and, in yellow, those on which
// another station logged the call.
TEST_F(NetLinkTest, CtrlBMarksTheOtherStationsBands) {
  files::Replace("TEST.144", Bytes(TheirQso(1, "DL1ABC", "JO62QM", 100, "1100")));
  Logged("STN2", 3, TheirQso(1, "DL1ABC", "JO62QM", 100, "1100"));
  Logged("STN3", 4, TheirQso(1, "DL1ABC/P", "JO62QM", 100, "1100"));
  Logged("STN3", 5, TheirQso(1, "DL1XYZ", "JO62QM", 100, "1100"));  // another call
  PushKeys({kNetCtrlB, key::Enter});
  std::string call = "DL1ABC";
  EditCall(8, 1, 14, call);
  struct Case {
    int column;
    const char* shown;
    uint8_t attr;
  };
  const Case cases[] = {
      {11, " --- ", 0x1F},  // 144: own log
      {18, " --- ", 0x1E},  // 432: STN2
      {25, " --- ", 0x1E},  // 1.2 GHz: STN3, portable
      {32, "\xDB\xDB\xDB\xDB\xDB", 0x17},  // 2.3 GHz: no own log, and not this call
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(hl::TextAt(c.column, c.column + 4, 24), c.shown);
    EXPECT_EQ(hl::AttrAt(c.column + 1, 24), c.attr);
  }
}

// A QSO another station logged on this band makes the call a dupe, naming
// the station; the QSO logged anyway scores 0 and is published as stored.
TEST_F(NetLinkTest, DupeCheckCountsAndNamesAnotherStationOnTheBand) {
  Logged("STN2", 2, TheirQso(1, "QX9ZZ", "JO62QM", 100, "1100"));
  Logged("STN3", 3, TheirQso(1, "QX9ZZ", "JO62QM", 100, "1100"));  // another band: no dupe
  Logged("STN3", 2, TheirQso(2, "QX8YY", "JO62QM", 100, "1100"));
  PushText("QX9ZZ 001 JO62QM");
  PushKey(key::Enter);
  RunLoop();
  const std::string check = hl::RowText(19) + hl::RowText(20);
  EXPECT_NE(check.find("QX9ZZ logged on this band by STN2"), std::string::npos) << Screen();
  EXPECT_EQ(check.find("STN3"), std::string::npos) << Screen();
  EXPECT_EQ(hl::AttrAt(2, 19), 0x1C);
  ASSERT_EQ(qsoTable.newNumber, 2);
  EXPECT_EQ(Qso(1).points, 0);
  const std::string stored = files::ReadAll("TEST.144").value_or("");
  ASSERT_EQ(stored.size(), 58u);
  EXPECT_EQ(PublishedQsos(), (std::map<std::string, std::string>{{"korvant/STN1/TEST/qso/144/1", stored}}));

  // A call nobody logged on this band is no dupe.
  PushText("QX7XX");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_FALSE(entry.dupeFlag);
  EXPECT_EQ((hl::RowText(19) + hl::RowText(20)).find("logged on this band by"), std::string::npos) << Screen();
}

// A band change onto a band that another online station is on is warned,
// naming it; an offline one's last band is not.
TEST_F(NetLinkTest, BandChangeOntoAnOnlineStationsBandIsWarned) {
  Presence("STN2", 3);
  Presence("STN3", 4, false);
  Presence("STN4", 3);
  PushKey(kNetAlt4);
  RunLoop();
  EXPECT_EQ(contest.bandIndex, 4);
  EXPECT_EQ(Screen().find("ON THIS BAND"), std::string::npos) << Screen();
  PushKey(kNetAlt3);
  RunLoop();
  EXPECT_EQ(contest.bandIndex, 3);
  EXPECT_NE(Screen().find("NET: STN2,STN4 IS ON THIS BAND TOO"), std::string::npos) << Screen();
}

// Every change of a stored QSO goes out as it is stored: an edit completed
// again, a wipe, a new time, and whatever the whole log's save at a band
// change wrote that had not gone out.
TEST_F(NetLinkTest, EditsAndWipesArePublishedAsStored) {
  PushText("DL1ABC 001 JO62QM");
  PushKey(key::Enter);
  PushText("OK1AA 002 JN79AA");
  PushKey(key::Enter);
  RunLoop();
  ASSERT_EQ(qsoTable.newNumber, 3);
  auto publishedMatchesFile = [&] {
    const std::string file = files::ReadAll("TEST.144").value_or("");
    std::map<std::string, std::string> want;
    for (size_t i = 0; i * 58 < file.size(); ++i)
      want["korvant/STN1/TEST/qso/144/" + std::to_string(i + 1)] = file.substr(i * 58, 58);
    return PublishedQsos() == want;
  };
  EXPECT_TRUE(publishedMatchesFile());

  // QSO 1 edited: up twice, its locator changed, completed again.
  netLinkFake.sent.clear();
  PushKeys({key::Up, key::Up, ' ', ' ', key::End, key::Backspace});
  PushText("N");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(Text(Qso(1).locator), "JO62QN");
  EXPECT_EQ(PublishedQsos(), (std::map<std::string, std::string>{
                                 {"korvant/STN1/TEST/qso/144/1", files::ReadAll("TEST.144").value_or("").substr(0, 58)}}));
  EXPECT_EQ(Text(reinterpret_cast<const QsoRecord*>(PublishedQsos().begin()->second.data())->locator), "JO62QN");

  // QSO 2 wiped from the call field of its line.
  netLinkFake.sent.clear();
  logWindow.entryRow = 3;
  qsoTable.currentNumber = 3;
  PushKeys({key::Up, kNetAltW});
  RunLoop();
  ASSERT_TRUE(IsWiped(Qso(2)));
  const std::string file = files::ReadAll("TEST.144").value_or("");
  ASSERT_EQ(file.size(), 116u);
  EXPECT_EQ(file.substr(58), Bytes(Qso(2)));  // on disk at once
  EXPECT_EQ(PublishedQsos(), (std::map<std::string, std::string>{{"korvant/STN1/TEST/qso/144/2", file.substr(58)}}));

  // A change that only the save writes (the mode of an older QSO, left
  // without Enter) goes out with the band change.
  netLinkFake.sent.clear();
  SetText(Qso(1).mode, "CW");
  PushKey(kNetAlt3);
  RunLoop();
  ASSERT_EQ(contest.bandIndex, 3);
  EXPECT_EQ(PublishedQsos().size(), 1u);
  EXPECT_TRUE(PublishedQsos().count("korvant/STN1/TEST/qso/144/1"));
  EXPECT_EQ(PublishedQsos()["korvant/STN1/TEST/qso/144/1"], files::ReadAll("TEST.144").value_or("").substr(0, 58));
}

// What the others log is learnt into the call/locator database in mode AU,
// so this station's look-up proposes it; nonsense locators are not.
TEST_F(NetLinkTest, LearntPairsReachTheDatabaseInModeAu) {
  contest.dbaseMode = DbaseMode::AU;
  callLocDb.capacity = 100;
  LoadDatabase(DbaseMode::AU);
  Logged("STN2", 3, TheirQso(1, "QX3LRN", "JO70AB", 100, "1100"));
  Logged("STN2", 3, TheirQso(2, "QX4BAD", "ZZ99ZZ", 100, "1100"));
  ServiceNetwork();
  std::vector<LookupMatch> found = LookUpCallLocators("QX3LRN");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].locator.substr(0, 6), "JO70AB");
  EXPECT_TRUE(LookUpCallLocators("QX4BAD").empty());
  // Typed on this station, the locator is proposed.
  PushText("QX3LRN");
  PushKey(' ');
  RunLoop();
  EXPECT_EQ(Text(Qso(1).locator), "JO70AB");
}

// The message line tells of a broker gone once however often the link
// finds it still away, and of its return.
TEST_F(NetLinkTest, BrokerUnreachableIsToldOnce) {
  int shown = 0;
  auto service = [&] {
    ServiceNetwork();
    cp::AdvanceClockMs(2500);
    if (MessageLine().find("BROKER UNREACHABLE") != std::string::npos) {
      ++shown;
      console::PutText(15, 19, std::string(34, ' '), 0x5F);
    }
  };
  for (int i = 0; i < 4; ++i) {
    NetworkDisconnected("connection refused");
    service();
  }
  EXPECT_EQ(shown, 1);
  NetworkConnected();
  service();
  EXPECT_NE(MessageLine().find("CONNECTED TO THE BROKER"), std::string::npos);
  NetworkDisconnected("lost");
  service();
  NetworkDisconnected("lost");
  service();
  EXPECT_EQ(shown, 2);  // a new outage is news again
}

// Without NETWORK in DEVICES.CFG: no engine, no mirror folder, nothing
// published, the dupe check and Ctrl-B as before, the key wait untouched.
TEST_F(NetLinkTest, WithoutNetworkNothingChanges) {
  ResetNetLink();
  ASSERT_EQ(::rmdir("TEST.NET"), 0);  // made by the fixture's engine
  files::Replace(kDevicesFile, "COM1 = trace:com1.trc\nSTATION = STN1\n");
  StartNetworkLink();
  EXPECT_FALSE(network.active);
  EXPECT_FALSE(NetworkLinkActive());
  EXPECT_FALSE(cp::MqttStarted());
  struct stat st;
  EXPECT_NE(stat("TEST.NET", &st), 0);
  PushText("DL1ABC 001 JO62QM");
  PushKey(key::Enter);
  RunLoop();
  EXPECT_EQ(qsoTable.newNumber, 2);
  EXPECT_TRUE(netLinkFake.sent.empty());
  EXPECT_FALSE(WriteNetworkDupes("DL1ABC"));
  EXPECT_TRUE(RunCallFieldCommand("NET"));
  EXPECT_EQ(MessageLine().substr(0, 31), "NET: NO NETWORK IN DEVICES.CFG ");
  EXPECT_TRUE(RunCallFieldCommand("MSG STN2 HI"));
  EXPECT_EQ(MessageLine().substr(0, 31), "MSG: NO NETWORK IN DEVICES.CFG ");
}

// ---- the real link: DEVICES.CFG names a broker that is not there yet.

TEST_F(NetLinkTest, ABrokerAbsentAtStartIsToldOnceAndJoinedWhenItComes) {
  ResetNetLink();
  const int port = testsupport::FreePort();
  files::Replace(kDevicesFile, "NETWORK = mqtt://127.0.0.1:" + std::to_string(port) + "\nSTATION = STN1\n");
  StartNetworkLink();
  ASSERT_TRUE(network.active);
  int shown = 0;
  auto serviceUntil = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ServiceNetwork();
      if (MessageLine().find("BROKER UNREACHABLE") != std::string::npos) {
        ++shown;
        console::PutText(15, 19, std::string(34, ' '), 0x5F);
      }
      cp::AdvanceClockMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  ASSERT_TRUE(serviceUntil([&] { return shown > 0; }));
  // Logging goes on meanwhile.
  PushText("DL1ABC 001 JO62QM");
  PushKey(key::Enter);
  RunLoop();
  ASSERT_EQ(files::ReadAll("TEST.144").value_or("").size(), 58u);

  files::Replace("broker.conf", "listener " + std::to_string(port) +
                                    " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n");
  pid_t broker = fork();
  if (broker == 0) {
    execlp("mosquitto", "mosquitto", "-c", "broker.conf", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct Stop {
    pid_t pid;
    ~Stop() {
      ResetNetLink();
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{broker};
  EXPECT_TRUE(serviceUntil([] { return network.connected; }));
  EXPECT_TRUE(serviceUntil([] { return MessageLine().find("CONNECTED TO THE BROKER") != std::string::npos; }));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(network.published.size(), 1u);  // the QSO logged meanwhile went out on the return
}

}  // namespace
}  // namespace korvant::testing
