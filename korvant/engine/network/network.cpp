/*
 * Shares this station's contest log over MQTT and keeps copies of what the other stations publish.
 * Incoming traffic enters through HandleNetworkMessage, which checks the topic, hands the payload
 * to a handler for QSOs, presence or operator messages, and either updates the shared `network`
 * state or counts a drop. Changed mirrors are only marked dirty there; FlushMirrors writes them to
 * disk later. Outgoing records, presence and messages leave through the slots of `network.link`.
 * StartNetworkEngine must succeed before anything is published, and NetworkConnected then sends
 * the whole own log. The query functions at the end read the mirrors and do not change them.
 */
#include "korvant/engine/network/network.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/platform/directories.h"
#include "console/platform/files.h"
#include "console/utility.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/locator.h"
#include "korvant/data/logfile.h"
#include "korvant/data/parameters.h"
#include "korvant/engine/network/netsettings.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant {

NetworkState network;

// Replaces the whole state, so the link, the counters, unread notices and mirrors not yet flushed
// go with it.
void ResetNetwork() { network = NetworkState{}; }

namespace {

namespace cp = console::platform;

constexpr std::string_view kRoot = "korvant";
constexpr int kMaxPoints = 20100;  // beyond half the earth's circumference
constexpr int kMaxQsoNumber = 9999;
constexpr size_t kMaxOperatorChars = 35;

// The counter array has exactly DropReason::Count entries, so Count itself must not be passed.
void Drop(DropReason r) { ++network.dropped[static_cast<size_t>(r)]; }

// The parts are views into the topic and live no longer than it does. Empty levels are kept:
// "a//b" gives "a", "", "b", and an empty topic gives one empty part. The handlers rely on this to
// count levels exactly.
std::vector<std::string_view> SplitTopic(std::string_view topic) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    size_t slash = topic.find('/', pos);
    parts.push_back(topic.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return parts;
}

// The name as it stands, already in the form the network carries.
bool IsExactName(std::string_view s) {
  // NetworkName turns lower case into upper, so "stn1" comes back as "STN1" and fails the
  // comparison. One station therefore cannot appear under two spellings as map key and mirror
  // directory.
  std::optional<std::string> n = NetworkName(s);
  return n && *n == s;
}

// Bands count from 1, which leaves 0 free to mean "no such band"; callers test for it before using
// band - 1 as an index.
int BandOfExtension(std::string_view ext) {
  for (int b = 1; b <= kBandCount; ++b)
    if (BandAt(b).extension == ext) return b;
  return 0;
}

// A decimal 1..max with no sign, no leading zero.
std::optional<int> PlainNumber(std::string_view s, int max) {
  // Nine digits at most keep the value within an int. Refusing a leading zero gives a QSO number a
  // single spelling: "7" passes, "07" does not. from_chars would accept a minus sign, but n < 1
  // turns that away, and the end check refuses trailing characters as in "12a".
  if (s.empty() || s.size() > 9 || s[0] == '0') return std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < 1 || n > max) return std::nullopt;
  return n;
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise compare as negative.
// An empty string passes, so callers that need text must test for it themselves.
bool Printable(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// True for an empty string too, so callers check the length as well.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first byte of a PText is its length. A received value above N would claim characters beyond
// the field, so this has to hold before the field is read as text.
template <std::size_t N>
bool LengthFits(const PText<N>& t) {
  return t.bytes[0] <= N;
}

// Reads the date as DDMMYY in 20YY and the time as HHMM, and gives a running count of minutes.
// Only differences between two results are used, so the starting point of the count does not
// matter. nullopt means that a field has the wrong length or a character that is no digit.
std::optional<int64_t> MinuteOf(const QsoRecord& r) {
  std::string d = Text(r.date), t = Text(r.time);
  if (d.size() != 6 || t.size() != 4 || !AllDigits(d) || !AllDigits(t)) return std::nullopt;
  int day = std::stoi(d.substr(0, 2)), month = std::stoi(d.substr(2, 2)), year = 2000 + std::stoi(d.substr(4, 2));
  int hour = std::stoi(t.substr(0, 2)), minute = std::stoi(t.substr(2, 2));
  // Days from the civil date (proleptic Gregorian).
  int y = month <= 2 ? year - 1 : year;
  int era = y / 400;
  int yoe = y - era * 400;
  // Months count from March (0) to February (11), which puts the leap day at the end of the
  // shifted year. 290224 has y 2023 and day-of-year 365, giving day 739250; 010324 has y 2024 and
  // day-of-year 0, giving 739251, the next day.
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = int64_t{era} * 146097 + doe;
  return days * 1440 + hour * 60 + minute;
}

// Sends the clock through the same text fields as a QSO, so both sides of an age are whole minutes
// on one scale. Should the stamps not parse, the 0 makes the ages of dated QSOs negative, and they
// count in no rate.
int64_t MinuteOfNow(const cp::DateTime& now) {
  QsoRecord r;
  SetText(r.date, DateStamp(now));
  SetText(r.time, TimeStamp(now));
  return MinuteOf(r).value_or(0);
}

// Without a publish slot the engine still runs and simply sends nothing.
void Publish(const std::string& topic, const std::string& payload, bool retain) {
  if (network.link.publish) network.link.publish(topic, payload, retain);
}

// newNumber is the number the next QSO will get, so the table's records are 1..newNumber - 1. For
// another band, a log that cannot be read yields an empty list, and that band adds nothing to a
// republish or to the statistics.
std::vector<QsoRecord> DefaultOwnLog(int band) {
  if (band == contest.bandIndex) {
    std::vector<QsoRecord> records;
    for (int n = 1; n < qsoTable.newNumber; ++n) records.push_back(Qso(n));
    return records;
  }
  std::string failure;
  std::optional<LogContents> log = TryReadLogFile(LogFileName(network.baseName, band), failure);
  return log ? log->records : std::vector<QsoRecord>{};
}

void Learn(const std::string& call, const QsoRecord& r, int band) {
  std::string locator = Text(r.locator);
  // Only what the operator's own locator field would take goes into the
  // database.
  if (call.empty() || locator.size() != 6 || !IsValidLocator(locator) || locator == WipeMarker) return;
  network.learnt.push_back({call, locator, band});
  // Bounds the queue if nobody empties it; the oldest pairs go first.
  if (network.learnt.size() > 20000) network.learnt.pop_front();
}

// The checks run from topic to sender to payload, and the station's mirror is created only after
// the record has parsed, so a bad payload cannot add a station to the list. Mirrored is also the
// answer for a record already held.
Received HandleQso(const std::vector<std::string_view>& parts, std::string_view topic, std::string_view payload) {
  // korvant/S/C/qso/EXT/N
  const int band = parts.size() == 6 ? BandOfExtension(parts[4]) : 0;
  // The size test comes first in both conditions because parts[4] and parts[5] exist only with six
  // levels.
  std::optional<int> number = parts.size() == 6 ? PlainNumber(parts[5], kMaxQsoNumber) : std::nullopt;
  if (!band || !number) {
    Drop(DropReason::BadTopic);
    return Received::Dropped;
  }
  const std::string station(parts[1]);
  // The subscription pattern covers this station's own topics too, so its publications come back.
  // An echo equal to what was last published there is expected.
  if (station == network.station) {
    auto it = network.published.find(std::string(topic));
    if (it != network.published.end() && it->second == payload) return Received::Own;
    // The network never writes this station's log; a stale copy the broker
    // kept from before a restart of this station is put right by the
    // republish that follows every connect.
    Drop(DropReason::ForeignName);
    return Received::Dropped;
  }
  std::optional<QsoRecord> r = ParseRecordPayload(payload, *number);
  if (!r) {
    Drop(DropReason::BadRecord);
    return Received::Dropped;
  }
  StationMirror& m = network.stations[station];
  m.name = station;
  auto& log = m.logs[static_cast<size_t>(band - 1)];
  // Other stations republish their whole log on reconnecting, so identical records arrive often.
  // Leaving here spares a rewrite of the mirror file and a second learning of the same pair.
  auto it = log.find(*number);
  if (it != log.end() && std::memcmp(&it->second, &*r, sizeof(QsoRecord)) == 0) return Received::Mirrored;
  // A wiped record is stored like any other: it keeps its number occupied, so the run that
  // FlushMirrors writes has no gap there.
  log[*number] = *r;
  m.dirty[static_cast<size_t>(band - 1)] = true;
  if (!IsWiped(*r)) Learn(Text(r->call), *r, band);
  return Received::Mirrored;
}

// The station is named twice, in the topic and in the text, and both must agree. The own-name test
// follows the parse, so a malformed text under this station's name still counts as BadPresence.
Received HandlePresence(const std::vector<std::string_view>& parts, std::string_view payload) {
  if (parts.size() != 4) {
    Drop(DropReason::BadTopic);
    return Received::Dropped;
  }
  const std::string station(parts[1]);
  std::optional<Presence> p = ParsePresence(payload);
  if (!p) {
    Drop(DropReason::BadPresence);
    return Received::Dropped;
  }
  if (p->station != station) {
    Drop(DropReason::ForeignName);
    return Received::Dropped;
  }
  if (station == network.station) return Received::Own;
  StationMirror& m = network.stations[station];
  bool wasOnline = m.online;
  m.name = station;
  m.presenceSeen = true;
  m.online = p->online;
  if (p->online) {
    // The will says only "offline": the last band known stays shown.
    m.band = p->band;
    m.mode = p->mode;
    m.operatorName = p->operatorName;
    m.frequencyHz = p->frequencyHz;
  }
  // Only the step from online to offline is told. A retained "offline" from a station first heard
  // of now gives no notice, since its mirror starts as not online.
  if (wasOnline && !p->online) network.notices.push_back("NET: " + station + " is offline");
  return Received::Presence;
}

// Own messages and those for another station return before the payload is looked at, so their
// contents are never counted as drops. What remains is addressed to this station or to ALL.
Received HandleMessage(const std::vector<std::string_view>& parts, std::string_view payload) {
  if (parts.size() != 5 || !(IsExactName(parts[4]))) {
    Drop(DropReason::BadTopic);
    return Received::Dropped;
  }
  if (parts[1] == network.station) return Received::Own;
  if (parts[4] != network.station && parts[4] != kAllStations) return Received::Own;  // someone else's
  if (payload.empty() || payload.size() > kMaxMessageChars || !Printable(payload)) {
    Drop(DropReason::BadMessage);
    return Received::Dropped;
  }
  network.notices.push_back(std::string(parts[1]) + ": " + std::string(payload));
  // Keeps the message line's backlog at 50 when messages arrive faster than they are shown; the
  // oldest notice is lost.
  if (network.notices.size() > 50) network.notices.pop_front();
  return Received::Message;
}

}  // namespace

// With no default label, a compiler can warn when a new reason has no text here.
std::string_view DropReasonText(DropReason r) {
  switch (r) {
    case DropReason::BadTopic: return "bad topic";
    case DropReason::OtherContest: return "other contest";
    case DropReason::BadRecord: return "bad record";
    case DropReason::BadPresence: return "bad presence";
    case DropReason::BadMessage: return "bad message";
    case DropReason::ForeignName: return "foreign name";
    case DropReason::Count: break;
  }
  return "?";
}

// ---- topics

std::string StationTopic(std::string_view station, std::string_view contestName) {
  return std::string(kRoot) + "/" + std::string(station) + "/" + std::string(contestName);
}
// The number is written without padding, as PlainNumber demands on the receiving side. The band
// must be a valid index, which OwnQsoTopic checks before calling.
std::string QsoTopic(std::string_view station, std::string_view contestName, int band, int number) {
  return StationTopic(station, contestName) + "/qso/" + std::string(BandAt(band).extension) + "/" +
         std::to_string(number);
}
std::string PresenceTopic(std::string_view station, std::string_view contestName) {
  return StationTopic(station, contestName) + "/presence";
}
std::string MessageTopic(std::string_view from, std::string_view contestName, std::string_view to) {
  return StationTopic(from, contestName) + "/msg/" + std::string(to);
}
// "+" stands for any one station, this one included, and "#" for everything below the contest.
std::string ContestFilter(std::string_view contestName) {
  return std::string(kRoot) + "/+/" + std::string(contestName) + "/#";
}

// ---- payloads

std::string RecordBytes(const QsoRecord& r) {
  // The record's memory image is the payload, so stations must agree on the layout of QsoRecord.
  // FlushMirrors joins the same bytes into a mirror file.
  std::string bytes(sizeof(QsoRecord), '\0');
  std::memcpy(bytes.data(), &r, sizeof(QsoRecord));
  return bytes;
}

// Size first, then the length bytes, and only then the contents: Text relies on the length bytes,
// so the order of these tests matters. A refusal gives no detail; the caller counts it as
// BadRecord.
std::optional<QsoRecord> ParseRecordPayload(std::string_view bytes, int number) {
  if (bytes.size() != sizeof(QsoRecord)) return std::nullopt;
  QsoRecord r;
  std::memcpy(&r, bytes.data(), sizeof(QsoRecord));
  if (!LengthFits(r.number) || !LengthFits(r.date) || !LengthFits(r.time) || !LengthFits(r.call) ||
      !LengthFits(r.rstSent) || !LengthFits(r.rstRcvd) || !LengthFits(r.serialRcvd) || !LengthFits(r.mode) ||
      !LengthFits(r.locator))
    return std::nullopt;
  // Ties the record to its topic: one that carries number 12 but arrives under .../7 is refused,
  // otherwise it would be mirrored in the wrong place.
  if (Text(r.number) != NumberText(number)) return std::nullopt;
  std::string date = Text(r.date), time = Text(r.time);
  if (!(date.empty() || (date.size() == 6 && AllDigits(date)))) return std::nullopt;
  if (!(time.empty() || (time.size() == 4 && AllDigits(time)))) return std::nullopt;
  for (const std::string& s : {Text(r.call), Text(r.rstSent), Text(r.rstRcvd), Text(r.serialRcvd)})
    if (!Printable(s)) return std::nullopt;
  std::string mode = Text(r.mode);
  if (mode != ModeLabels[0] && mode != ModeLabels[1] && !mode.empty()) return std::nullopt;
  std::string locator = Text(r.locator);
  // The wipe marker is compared first so that it passes whether or not it is printable.
  if (locator != WipeMarker && !Printable(locator)) return std::nullopt;
  if (r.points < 0 || r.points > kMaxPoints) return std::nullopt;
  if (IsWiped(r) && r.points != 0) return std::nullopt;
  return r;
}

// One KEY=value line per field, read back by ParsePresence. An offline text ends after STATE. A
// band outside the valid range is written as an empty value, which the parser accepts.
std::string PresenceText(const Presence& p) {
  std::string t = "STATION=" + p.station + "\nSTATE=" + (p.online ? "online" : "offline") + "\n";
  if (!p.online) return t;
  t += "BAND=" + std::string(IsBandIndex(p.band) ? BandAt(p.band).extension : "") + "\n";
  t += "MODE=" + p.mode + "\nOPERATOR=" + p.operatorName + "\nFREQ=" + std::to_string(p.frequencyHz) + "\n";
  return t;
}

// Any malformed line rejects the whole text, so a mirror is never half updated. STATION and STATE
// are required, the others keep their defaults, and a repeated key takes its last value. Unknown
// keys are skipped, but their lines must still be printable and contain "=".
std::optional<Presence> ParsePresence(std::string_view text) {
  if (text.size() > 512) return std::nullopt;
  Presence p;
  bool haveState = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its newline; pos then lands past the end and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !Printable(line)) return std::nullopt;
    // The split is at the first "=", so a value such as an operator name may contain further ones.
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "STATION") {
      if (!IsExactName(value)) return std::nullopt;
      p.station = std::string(value);
    } else if (key == "STATE") {
      if (value != "online" && value != "offline") return std::nullopt;
      p.online = value == "online";
      haveState = true;
    } else if (key == "BAND") {
      p.band = BandOfExtension(value);
      if (!value.empty() && !p.band) return std::nullopt;
    } else if (key == "MODE") {
      if (value.size() > 3) return std::nullopt;
      p.mode = std::string(value);
    } else if (key == "OPERATOR") {
      if (value.size() > kMaxOperatorChars) return std::nullopt;
      p.operatorName = std::string(value);
    } else if (key == "FREQ") {
      // Twelve digits fit an int64_t, so stoll cannot throw here.
      if (value.empty() || value.size() > 12 || !AllDigits(value)) return std::nullopt;
      p.frequencyHz = std::stoll(std::string(value));
    }  // keys of later versions are left alone
  }
  if (p.station.empty() || !haveState) return std::nullopt;
  return p;
}

// A fresh Presence is offline by default, so only STATION and STATE are written.
std::string OfflineText(std::string_view station) {
  Presence p;
  p.station = std::string(station);
  return PresenceText(p);
}

// ---- life of the engine

std::string MirrorDirectory() { return network.baseName + ".NET"; }

std::string MirrorFileName(std::string_view station, int band) {
  return MirrorDirectory() + "/" + std::string(station) + "/" + LogFileName(network.baseName, band);
}

// Starts from a cleared state and sets `active` last, so after a failed start the publishing
// functions still do nothing. The contest name may be converted, the station name must already be
// in its final form. With a base name "field", topics carry "FIELD" while `baseName` keeps "field"
// for the file names.
bool StartNetworkEngine(std::string_view station, std::string_view baseName, const NetworkLink& link,
                        std::string& error) {
  ResetNetwork();
  std::optional<std::string> contestName = NetworkName(baseName);
  if (!contestName) {
    error = "NET: the contest name " + std::string(baseName) + " cannot go into a topic";
    return false;
  }
  if (!IsExactName(station)) {
    error = "NET: the station name " + std::string(station) + " cannot go into a topic";
    return false;
  }
  network.station = std::string(station);
  network.contest = *contestName;
  network.baseName = std::string(baseName);
  network.link = link;
  // Filled in here so that a caller need supply only the publish slot.
  if (!network.link.ownLog) network.link.ownLog = DefaultOwnLog;
  if (int err = cp::MakeDirectory(MirrorDirectory())) {
    error = "NET: cannot make " + MirrorDirectory() + ": " + std::strerror(err);
    return false;
  }
  network.active = true;
  return true;
}

void NetworkConnected() {
  network.connected = true;
  // Must read everConnected before it is set below. A first connection that succeeds at once stays
  // silent; one that follows a reported outage is announced.
  if (network.everConnected || network.unreachableTold) network.notices.push_back("NET: connected to the broker");
  network.everConnected = true;
  network.unreachableTold = false;
  // While the link was down the broker may have put out the last will, so even an unchanged
  // presence has to go out again.
  network.presence.clear();  // sent again by the next UpdatePresence
  RepublishOwnLogs();
}

// The notice appears once per outage: repeated failures find unreachableTold set until
// NetworkConnected clears it. A broker that cannot be reached on the first try is told as well,
// although `connected` was never true.
void NetworkDisconnected(std::string_view reason) {
  bool was = network.connected;
  network.connected = false;
  if (was || !network.unreachableTold) {
    if (!network.unreachableTold)
      network.notices.push_back("NET: broker unreachable (" + std::string(reason) + "), logging goes on");
    network.unreachableTold = true;
  }
}

Received HandleNetworkMessage(std::string_view topic, std::string_view payload) {
  std::vector<std::string_view> parts = SplitTopic(topic);
  // At least four levels are needed for parts[3] to exist; the handlers check the exact count for
  // their kind.
  if (parts.size() < 4 || parts[0] != kRoot || !IsExactName(parts[1])) {
    Drop(DropReason::BadTopic);
    return Received::Dropped;
  }
  if (parts[2] != network.contest) {
    Drop(parts[2].empty() ? DropReason::BadTopic : DropReason::OtherContest);
    return Received::Dropped;
  }
  if (parts[3] == "qso") return HandleQso(parts, topic, payload);
  if (parts[3] == "presence") return HandlePresence(parts, payload);
  if (parts[3] == "msg") return HandleMessage(parts, payload);
  Drop(DropReason::BadTopic);
  return Received::Dropped;
}

// Rewrites a dirty log as a whole rather than appending, since an edit can change any record in
// it. Where a directory or file cannot be written, the dirty flag stays set and the next call
// tries again.
void FlushMirrors() {
  for (auto& [name, m] : network.stations) {
    for (int b = 1; b <= kBandCount; ++b) {
      size_t i = static_cast<size_t>(b - 1);
      if (!m.dirty[i]) continue;
      std::string bytes;
      int expect = 1;
      for (const auto& [number, r] : m.logs[i]) {
        // The map runs in ascending number, so the first mismatch is a gap. With 1, 2 and 4 held,
        // the file gets 1 and 2; when 3 arrives the log is dirty again and 1 to 4 are written.
        if (number != expect) break;
        bytes += RecordBytes(r);
        ++expect;
      }
      // QSO 1 has not arrived, so there is nothing to write yet. Clearing the flag loses nothing,
      // as the next new record sets it again.
      if (bytes.empty()) {
        m.dirty[i] = false;
        continue;
      }
      // The names are checked: one level below the mirror directory.
      if (cp::MakeDirectory(MirrorDirectory()) || cp::MakeDirectory(MirrorDirectory() + "/" + name)) {
        ++network.mirrorWriteFailures;
        continue;
      }
      if (cp::files::TryReplace(MirrorFileName(name, b), bytes)) {
        ++network.mirrorWriteFailures;
        continue;
      }
      m.dirty[i] = false;
    }
  }
}

// ---- what the station does

namespace {
// The record's topic; nullopt for a record without a number.
std::optional<std::string> OwnQsoTopic(int band, const QsoRecord& r) {
  // Also nullopt while the engine is not active or the band is out of range, which makes
  // PublishQso and PublishQsoIfChanged do nothing then.
  if (!network.active || !IsBandIndex(band)) return std::nullopt;
  std::string number = Text(r.number);
  size_t first = number.find_first_not_of(' ');
  // Leading blanks are skipped, so "   7" becomes 7. A field of blanks alone turns into an empty
  // string, which PlainNumber refuses.
  std::optional<int> n = PlainNumber(number.substr(first == std::string::npos ? number.size() : first), kMaxQsoNumber);
  if (!n) return std::nullopt;
  return QsoTopic(network.station, network.contest, band, *n);
}
}  // namespace

void PublishQso(int band, const QsoRecord& r) {
  std::optional<std::string> topic = OwnQsoTopic(band, r);
  if (!topic) return;
  std::string payload = RecordBytes(r);
  // Remembered before sending, so that the echo is known as own even if it comes back at once.
  network.published[*topic] = payload;
  Publish(*topic, payload, true);
}

// Compares all bytes of the record. A topic with no earlier publication counts as changed.
void PublishQsoIfChanged(int band, const QsoRecord& r) {
  std::optional<std::string> topic = OwnQsoTopic(band, r);
  if (!topic) return;
  auto it = network.published.find(*topic);
  if (it != network.published.end() && it->second == RecordBytes(r)) return;
  PublishQso(band, r);
}

// Goes through PublishQso because the comparing version would skip whatever was already sent in
// this run, and a broker that lost its retained messages would stay empty.
void RepublishOwnLogs() {
  if (!network.active || !network.link.ownLog) return;
  for (int b = 1; b <= kBandCount; ++b)
    for (const QsoRecord& r : network.link.ownLog(b)) PublishQso(b, r);
}

// Cheap to call often: the finished text is compared with the last one, and only a difference is
// sent. Any mode index other than kCw is given as SSB.
void UpdatePresence(int band, int modeIndex, std::string_view operatorName, int64_t frequencyHz) {
  if (!network.active) return;
  Presence p;
  p.station = network.station;
  p.online = true;
  p.band = band;
  p.mode = std::string(modeIndex == kCw ? "CW" : "SSB");
  // ParsePresence refuses the whole text for a name over 35 characters or one unprintable byte, so
  // the name is cut and such bytes become "?". A newline in it would otherwise start a line of its
  // own.
  std::string op(operatorName.substr(0, kMaxOperatorChars));
  for (char& c : op)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  p.operatorName = op;
  p.frequencyHz = frequencyHz;
  std::string text = PresenceText(p);
  if (text == network.presence) return;
  network.presence = text;
  Publish(PresenceTopic(network.station, network.contest), text, true);
}

// Fills `reply` on success as well as on failure. The addressee is checked for form only, not for
// being known; "stn2" is sent to STN2. The limits on the text are those HandleMessage applies on
// arrival.
bool SendOperatorMessage(std::string_view to, std::string_view text, std::string& reply) {
  if (!network.active) {
    reply = "MSG: no NETWORK in DEVICES.CFG";
    return false;
  }
  std::optional<std::string> name = NetworkName(to);
  if (!name) {
    reply = "MSG: no station " + std::string(to.substr(0, 16));
    return false;
  }
  if (text.empty() || text.size() > kMaxMessageChars || !Printable(text)) {
    reply = "MSG: 1 to 60 plain characters";
    return false;
  }
  // Not retained, so a station that subscribes later is not handed old messages.
  Publish(MessageTopic(network.station, network.contest, *name), std::string(text), false);
  reply = "MSG to " + *name + (network.connected ? " sent" : " queued");
  return true;
}

// ---- what the operator is shown

std::vector<std::string> StationsWithCallOnBand(std::string_view call, int band) {
  // Both sides go through CallKey, so calls are compared by key and not by spelling. The break
  // lists a station once however often it logged the call, and the map's order sorts the names.
  std::vector<std::string> names;
  if (!IsBandIndex(band)) return names;
  std::string key = console::CallKey(call);
  // An empty key would match records that have no call.
  if (key.empty()) return names;
  for (const auto& [name, m] : network.stations)
    for (const auto& [number, r] : m.logs[static_cast<size_t>(band - 1)])
      if (console::CallKey(Text(r.call)) == key) {
        names.push_back(name);
        break;
      }
  return names;
}

uint8_t OtherStationsBandsOfCall(std::string_view call) {
  uint8_t bands = 0;
  std::string key = console::CallKey(call);
  if (key.empty()) return 0;
  for (const auto& [name, m] : network.stations)
    for (int b = 1; b <= kBandCount; ++b)
      for (const auto& [number, r] : m.logs[static_cast<size_t>(b - 1)])
        if (console::CallKey(Text(r.call)) == key) {
          // Band 1 is bit 0, so a call logged on bands 1 and 3 gives 1 + 4 = 5.
          bands = static_cast<uint8_t>(bands | (1u << (b - 1)));
          break;
        }
  return bands;
}

// The online test is needed because an offline station keeps its last known band.
std::vector<std::string> OnlineStationsOnBand(int band) {
  std::vector<std::string> names;
  for (const auto& [name, m] : network.stations)
    if (m.online && m.band == band) names.push_back(name);
  return names;
}

// Wiped records and those without a call are left out entirely. A record whose date or time does
// not parse still counts in qsos and score, but not in the rates or as the last QSO.
StationStats StatsOfRecords(const std::vector<QsoRecord>& records, const cp::DateTime& now) {
  StationStats s;
  const int64_t nowMinute = MinuteOfNow(now);
  int64_t latest = -1;
  for (const QsoRecord& r : records) {
    if (IsWiped(r) || IsEmpty(r.call)) continue;
    ++s.qsos;
    s.score += r.points;
    std::optional<int64_t> at = MinuteOf(r);
    if (!at) continue;
    int64_t age = nowMinute - *at;
    // At 1200 a QSO of 1151 has age 9 and counts in both rates; one of 1150 has age 10 and counts
    // only in rate60. A negative age, from a clock running ahead, counts in neither.
    if (age >= 0 && age < 10) ++s.rate10;
    if (age >= 0 && age < 60) ++s.rate60;
    // With ">=" the later record in the list wins among QSOs of the same minute.
    if (*at >= latest) {
      latest = *at;
      s.lastQso = Text(r.time) + " " + Text(r.call);
    }
  }
  return s;
}

// The own figures come from the ownLog slot, the others' from the mirrors in memory, including
// records beyond a gap that are not in the mirror files. With the default slot, a call reads the
// log files of the bands not in use.
std::vector<StationStats> AllStationStats(const cp::DateTime& now) {
  std::vector<StationStats> all;
  std::vector<QsoRecord> own;
  if (network.link.ownLog)
    for (int b = 1; b <= kBandCount; ++b)
      for (const QsoRecord& r : network.link.ownLog(b)) own.push_back(r);
  StationStats self = StatsOfRecords(own, now);
  self.name = network.station;
  self.self = true;
  self.online = network.connected;
  self.band = contest.bandIndex;
  all.push_back(self);
  for (const auto& [name, m] : network.stations) {
    std::vector<QsoRecord> records;
    for (const auto& log : m.logs)
      for (const auto& [number, r] : log) records.push_back(r);
    StationStats s = StatsOfRecords(records, now);
    s.name = name;
    s.online = m.online;
    s.band = m.band;
    all.push_back(s);
  }
  return all;
}

}  // namespace korvant
