/*
 * Ties the network engine to the MQTT client and to the operator's screen. StartNetworkLink reads
 * the settings, starts the engine and then the client; until network.active is set, the
 * publishing, dupe and band calls return at once. From then on ServiceNetwork has to be called
 * again and again: it hands arrived events to the engine, passes learnt pairs to the database,
 * refreshes the presence and moves the notices on. News and errors meet in network.notices, which
 * is shown piece by piece on one message row, even when the start failed.
 */
#include "korvant/app/netlink.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/platform/mqtt.h"
#include "console/platform/radio.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "console/window.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/statuspanel.h"
#include "korvant/data/devicesfile.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/engine/network/netsettings.h"
#include "korvant/engine/network/network.h"
#include "korvant/engine/radio/radio.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr int kMessageRow = 19;
constexpr size_t kMessageWidth = 34;
constexpr uint64_t kNoticeHoldMs = 2000;
constexpr uint8_t kOtherBandAttr = 0x1E;  // yellow on blue: another station's QSO
constexpr uint8_t kDupeLineAttr = 0x1C;

// noticeShownMs counts only while noticeUp is true. The flag is not cleared when the hold time
// runs out; comparing the times decides whether the next notice may go up.
struct NetLinkState {
  std::deque<std::string> startProblems;
  uint64_t noticeShownMs = 0;
  bool noticeUp = false;
};
NetLinkState netLink;

bool LinkPublish(std::string_view topic, std::string_view payload, bool retain) {
  return cp::PublishMqtt(topic, payload, retain);
}

// On the message line, leaving the cursor where the editor has it.
void Say(std::string_view text) {
  // A notice can come while the operator is typing, so window and cursor are put back after the
  // line is written.
  console::WindowState saved;
  console::SaveWindowState(saved);
  // Cut or filled to the full width, so that a short text wipes out the rest of a longer one
  // before it.
  std::string padded(text.substr(0, kMessageWidth));
  padded.resize(kMessageWidth, ' ');
  ShowMessageLine(kMessageRow, padded);
  console::RestoreWindowState(saved);
}

void ShowNextNotice() {
  const uint64_t now = cp::MonotonicMs();
  if (netLink.noticeUp && now - netLink.noticeShownMs < kNoticeHoldMs) return;
  if (network.notices.empty()) return;
  std::string text = network.notices.front();
  network.notices.pop_front();
  // A long one goes up in pieces, each held as long as a notice.
  if (text.size() > kMessageWidth) {
    // The rest goes back to the front, so no other queued notice gets between the pieces. With the
    // two blanks, 80 characters go up as 34, then 34 of the remaining 48, then the last 16.
    network.notices.push_front("  " + text.substr(kMessageWidth));
    text.resize(kMessageWidth);
  }
  Say(text);
  netLink.noticeUp = true;
  netLink.noticeShownMs = now;
}

// Brings a text to exactly `width` characters so that the table lines up: "ab" in width 4 becomes
// "ab  ", or "  ab" with `right`. A longer text loses its end.
std::string Column(std::string s, size_t width, bool right = false) {
  if (s.size() > width) s.resize(width);
  std::string pad(width - s.size(), ' ');
  return right ? pad + s : s + pad;
}

void StationWindow() {
  std::vector<StationStats> all = AllStationStats(cp::NowUtc());
  console::OpenDialog(2, 3, 79, 23, " Stations ", 0x70, 0x1F);
  cp::SetTextAttr(0x1F);
  cp::ClearWindow();
  console::WriteAt(1, 1, " STATION          BAND  QSOS   SCORE  10MIN 60MIN  LAST QSO         STATE");
  int row = 2;
  int64_t total = 0;
  for (const StationStats& s : all) {
    // Added before the row check: rows 2 to 16 show 15 stations, but the total also counts those
    // that no longer fit.
    total += s.score;
    if (row > 16) continue;
    std::string line = " " + Column(s.name + (s.self ? "*" : ""), 16) + " " +
                       Column(IsBandIndex(s.band) ? std::string(BandAt(s.band).extension) : "-", 4, true) + " " +
                       Column(std::to_string(s.qsos), 5, true) + " " + Column(std::to_string(s.score), 7, true) +
                       " " + Column(std::to_string(s.rate10), 6, true) + " " + Column(std::to_string(s.rate60), 5, true) +
                       "  " + Column(s.lastQso, 16) + " " + (s.online ? "online" : "offline");
    console::WriteAt(1, row++, line);
  }
  // Messages lost in the client on arrival and those counted by the engine are shown as one sum.
  uint64_t dropped = cp::MqttDroppedOnArrival();
  for (uint64_t d : network.dropped) dropped += d;
  console::WriteAt(1, 18, " TOTAL SCORE " + std::to_string(total) + "   dropped from the network: " +
                              std::to_string(dropped) + (network.connected ? "" : "   BROKER UNREACHABLE"));
  console::WriteAt(1, 19, " Press any key.");
  console::ReadKeyCode();
  console::CloseDialog();
  OpenLogWindow();
}

}  // namespace

void ResetNetLink() {
  cp::StopMqtt();
  ResetNetwork();
  netLink = NetLinkState{};
}

void StartNetworkLink() {
  netLink = NetLinkState{};
  cp::files::IoFailure failure;
  std::optional<std::string> text =
      cp::files::TryReadAll(kDevicesFile, failure, cp::files::kShortTextMaxBytes);
  // Without a readable file the logger simply runs alone, and no notice is queued.
  if (!text) return;
  NetworkSetting setting;
  for (std::string& p : ParseNetworkSettings(*text, setting)) netLink.startProblems.push_back(std::move(p));
  if (!setting.enabled) return;
  if (!setting.passwordFile.empty()) {
    std::optional<std::string> pw = cp::files::TryReadAll(setting.passwordFile, failure, cp::files::kShortTextMaxBytes);
    if (!pw) {
      netLink.startProblems.push_back("NET: cannot read NETWORK.PASSWORDFILE");
    } else {
      // Only the first line counts, without its line end; a file with no line end is taken whole.
      setting.password = pw->substr(0, pw->find_first_of("\r\n"));
    }
  }
  std::string station = setting.station.empty() ? DefaultStationName(cp::HostName()) : setting.station;
  NetworkLink link;
  link.publish = LinkPublish;
  std::string error;
  if (!StartNetworkEngine(station, contest.baseName, link, error)) {
    // The reset comes first, since it also empties the notices: pushed before it, the error would
    // never be seen.
    ResetNetwork();
    network.notices.push_back(error);
    return;
  }
  for (std::string& p : netLink.startProblems) network.notices.push_back(p);
  cp::MqttLinkSetting s;
  s.host = setting.host;
  s.port = setting.port;
  s.tls = setting.tls;
  s.caFile = setting.caFile;
  s.user = setting.user;
  s.password = setting.password;
  s.clientId = station;
  // The will is what the broker sends out itself when this link breaks without a proper goodbye,
  // so the others see the station go offline. Station and contest come from the engine's state, so
  // the engine has to be started before this.
  s.willTopic = PresenceTopic(network.station, network.contest);
  s.willPayload = OfflineText(network.station);
  cp::SubscribeMqtt(ContestFilter(network.contest));
  if (!cp::StartMqtt(s, error)) {
    network.notices.push_back(error);
    // With the engine off, ServiceNetwork skips the network work, but the error just queued is
    // still shown.
    network.active = false;
  }
}

// 0 means at once, as no notice has gone up yet. Otherwise the time is the end of the current
// hold, the same limit that ShowNextNotice checks.
std::optional<uint64_t> NetworkNoticeDueMs() {
  if (network.notices.empty()) return std::nullopt;
  return netLink.noticeUp ? netLink.noticeShownMs + kNoticeHoldMs : 0;
}

// Waiting notices count as activity too, so that the error of a failed start still reaches the
// message line.
bool NetworkLinkActive() { return network.active || !network.notices.empty(); }

void ServiceNetwork() {
  if (network.active) {
    // A bounded share each time: a join of thousands of QSOs never holds
    // the keyboard up for long.
    for (const cp::MqttEvent& e : cp::TakeMqttEvents(4096)) {
      switch (e.kind) {
        case cp::MqttEventKind::Connected:
          // A Connected event with a code other than 0 is a refusal by the broker and is handled
          // like a lost link.
          if (e.code == 0)
            NetworkConnected();
          else
            NetworkDisconnected(cp::MqttReasonText(e.code));
          break;
        case cp::MqttEventKind::Disconnected: NetworkDisconnected(cp::MqttReasonText(e.code)); break;
        case cp::MqttEventKind::Message: HandleNetworkMessage(e.topic, e.payload); break;
      }
    }
    FlushMirrors();
    // Each pair is a search of the whole database: a share at a time.
    int learntShare = 256;
    // In the other modes the learnt pairs are thrown away, so the queue does not grow and a later
    // change to AU does not bring old pairs in.
    if (contest.dbaseMode == DbaseMode::AU)
      while (!network.learnt.empty() && learntShare-- > 0) {
        // p refers into the queue, so the pair may be removed only after AutoUpdate has used it.
        const LearntPair& p = network.learnt.front();
        AutoUpdate(p.call, p.locator, p.band);
        network.learnt.pop_front();
      }
    else
      network.learnt.clear();
    if (network.connected) {
      int64_t hz = RadioConfigured() ? RadioFrequency() : 0;
      // The offset is kept in MHz per band and the frequency in Hz, hence the factor: an offset of
      // 116 adds 116000000. Bands count from 1, the offsets from 0. Without a radio hz stays 0 and
      // no offset is added.
      if (hz > 0 && IsBandIndex(contest.bandIndex))
        hz += static_cast<int64_t>(cp::settings.radio.offsetMhz[static_cast<size_t>(contest.bandIndex - 1)] * 1e6);
      UpdatePresence(contest.bandIndex, qsoTable.modeIndex, contest.operators, hz);
    }
  }
  ShowNextNotice();
}

void PublishStoredQso(int number) {
  if (network.active) PublishQso(contest.bandIndex, Qso(number));
}

void PublishSavedLog() {
  if (!network.active) return;
  // Stops before newNumber, the QSO still being typed.
  for (int n = 1; n < qsoTable.newNumber; ++n) PublishQsoIfChanged(contest.bandIndex, Qso(n));
}

bool RunNetworkCommand(std::string_view text) {
  if (text == "NET") {
    if (!network.active) {
      Say("NET: no NETWORK in DEVICES.CFG");
      return true;
    }
    StationWindow();
    return true;
  }
  // "MSG ABC HELLO THERE" gives the station "ABC" and the body "HELLO THERE"; only the first space
  // divides. "MSG" without a space after it is not taken as a command.
  if (text.substr(0, 4) != "MSG ") return false;
  std::string_view rest = text.substr(4);
  size_t space = rest.find(' ');
  std::string to(rest.substr(0, space)), body;
  if (space != std::string_view::npos) body = std::string(rest.substr(space + 1));
  // The call field holds 14 characters: a longer text is asked for.
  if (body.empty() && !to.empty()) {
    console::OpenDialog(5, 21, 76, 23, " Message to " + to.substr(0, 16) + " ", 0x70, 0x1F);
    cp::SetTextAttr(0x1F);
    cp::ClearWindow();
    bool escaped = false;
    body = console::EditLine(2, 1, static_cast<int>(kMaxMessageChars), "", &escaped);
    console::CloseDialog();
    OpenLogWindow();
    // Still true: the command was understood, even though nothing is sent.
    if (escaped || body.empty()) return true;
  }
  std::string reply;
  SendOperatorMessage(to, body, reply);
  Say(reply);
  return true;
}

bool WriteNetworkDupes(const std::string& call) {
  if (!network.active) return false;
  std::vector<std::string> names = StationsWithCallOnBand(call, contest.bandIndex);
  if (names.empty()) return false;
  cp::SetTextAttr(kDupeLineAttr);
  for (const std::string& name : names) cp::WriteText(" " + call + " logged on this band by " + name + "\r\n");
  cp::SetTextAttr(0x1F);
  return true;
}

void MarkOtherStationsBands(const std::string& call) {
  if (!network.active) return;
  uint8_t bands = OtherStationsBandsOfCall(call);
  // Bit b-1 stands for band b, and each band takes seven columns: bit 2 (value 4) is band 3 and
  // marks column 18.
  for (int b = 1; b <= kBandCount; ++b)
    if (bands & (1u << (b - 1))) console::PutText(4 + 7 * (b - 1), 6, " --- ", kOtherBandAttr);
}

void WarnIfBandTaken(int band) {
  if (!network.active) return;
  std::vector<std::string> names = OnlineStationsOnBand(band);
  if (names.empty()) return;
  std::string text = "NET: " + names[0];
  for (size_t i = 1; i < names.size(); ++i) text += "," + names[i];
  network.notices.push_front(text + " is on this band too");
  // Put in front and with the hold lifted, the warning goes up at once, even if the notice on the
  // line has not had its two seconds.
  netLink.noticeUp = false;
  ShowNextNotice();
}

}  // namespace korvant
