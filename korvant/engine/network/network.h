// Several stations of one contest sharing their logs over an MQTT broker.
//
// Each station's own band logs stay the record: the network never writes
// into them. Every stored QSO (and every wipe or edit of one) is published,
// retained, under korvant/<station>/<contest>/qso/<band>/<number> with the
// 58-byte record as payload; on every (re)connect the whole own log is
// published again, so a broker restarted empty is whole again at once.
// Presence (band, mode, operator, frequency) is retained under
// korvant/<station>/<contest>/presence with a last will that says offline;
// messages go to korvant/<from>/<contest>/msg/<to>. The station is the
// second level so that a broker ACL "pattern write korvant/%u/#" lets each
// station write only under its own name.
//
// The other stations' QSOs are held as mirrors: in memory and as log files
// <contest>.NET/<station>/<contest>.<ext>, which the label printer and the
// EDI converter read like any log. Nothing received is trusted: what does
// not pass the checks is dropped and counted. Everything here runs on the
// main thread; the link (console/platform/mqtt.h, or a test's fake) is bound
// through NetworkLink.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/clock.h"
#include "korvant/data/qso.h"

namespace korvant {

// The slots through which the engine reaches the outside world.
struct NetworkLink {
  // QoS 1; false when the link refused it outright.
  bool (*publish)(std::string_view topic, std::string_view payload, bool retain) = nullptr;
  // The station's own log of a band (1..8) as it stands; the default reads
  // the current band from the QSO table and the others from their files.
  std::vector<QsoRecord> (*ownLog)(int band) = nullptr;
};

enum class DropReason : uint8_t {
  BadTopic,      // not one of the topics above, or a name that is not path-safe
  OtherContest,  // names another contest
  BadRecord,     // a QSO payload that is no valid record of its number
  BadPresence,   // presence text that does not parse
  BadMessage,    // an operator message that is empty, too long or unprintable
  ForeignName,   // published under this station's name, or presence naming another
  Count
};
inline constexpr size_t kDropReasonCount = static_cast<size_t>(DropReason::Count);
std::string_view DropReasonText(DropReason r);

// What the engine did with one received message (tests read it).
enum class Received : uint8_t { Mirrored, Presence, Message, Own, Dropped };

struct StationMirror {
  std::string name;
  bool presenceSeen = false;
  bool online = false;
  int band = 0;  // 1..8 from the presence, 0 unknown
  std::string mode;
  std::string operatorName;
  int64_t frequencyHz = 0;
  std::array<std::map<int, QsoRecord>, kBandCount> logs;  // by QSO number
  std::array<bool, kBandCount> dirty{};                   // the mirror file is behind
};

struct LearntPair {
  std::string call, locator;
  int band = 0;
};

struct NetworkState {
  bool active = false;     // NETWORK set and the engine started
  bool connected = false;
  bool everConnected = false;
  bool unreachableTold = false;
  std::string station;     // this station's name
  std::string contest;     // the contest name as the topics carry it
  std::string baseName;    // the contest's file names
  std::map<std::string, StationMirror> stations;  // the others, by name
  std::array<uint64_t, kDropReasonCount> dropped{};
  uint64_t mirrorWriteFailures = 0;
  // What this station published last under each of its QSO topics: a
  // message under its own name that differs came from someone else.
  std::map<std::string, std::string> published;
  std::string presence;    // the presence text last published
  // Shown on the message line by the application, oldest first.
  std::deque<std::string> notices;
  // Learnt call/locator pairs from the others' QSOs, for the database.
  std::deque<LearntPair> learnt;
  NetworkLink link;
};
extern NetworkState network;
void ResetNetwork();

// ---- topics

std::string StationTopic(std::string_view station, std::string_view contest);  // korvant/S/C
std::string QsoTopic(std::string_view station, std::string_view contest, int band, int number);
std::string PresenceTopic(std::string_view station, std::string_view contest);
std::string MessageTopic(std::string_view from, std::string_view contest, std::string_view to);
std::string ContestFilter(std::string_view contest);  // korvant/+/C/#
inline constexpr std::string_view kAllStations = "ALL";

// ---- payloads

// The record's 58 bytes, and back: nullopt unless they are a record as
// the logger stores it under that number.
std::string RecordBytes(const QsoRecord& r);
std::optional<QsoRecord> ParseRecordPayload(std::string_view bytes, int number);

struct Presence {
  std::string station;
  bool online = false;
  int band = 0;
  std::string mode, operatorName;
  int64_t frequencyHz = 0;
};
std::string PresenceText(const Presence& p);
std::optional<Presence> ParsePresence(std::string_view text);
std::string OfflineText(std::string_view station);  // the last will
inline constexpr size_t kMaxMessageChars = 60;

// ---- life of the engine

// The station's name and the contest's base name; false (with a reason)
// when the contest's name cannot go into a topic or the mirror directory
// cannot be made.
bool StartNetworkEngine(std::string_view station, std::string_view baseName, const NetworkLink& link,
                        std::string& error);
// The link is up (after a start or a broker's return): everything own is
// published again. Down: told once.
void NetworkConnected();
void NetworkDisconnected(std::string_view reason);
// One received message. Mirror files are written by FlushMirrors.
Received HandleNetworkMessage(std::string_view topic, std::string_view payload);
// Writes the mirror files that are behind: the run of QSOs 1..n the mirror
// holds without a gap, in the log file's format.
void FlushMirrors();
std::string MirrorDirectory();                                  // <contest>.NET
std::string MirrorFileName(std::string_view station, int band);  // <contest>.NET/S/<contest>.<ext>

// ---- what the station does

void PublishQso(int band, const QsoRecord& r);
// Only when it differs from what was published last under its topic.
void PublishQsoIfChanged(int band, const QsoRecord& r);
void RepublishOwnLogs();
// Published when it differs from the last one (and on every connect).
void UpdatePresence(int band, int modeIndex, std::string_view operatorName, int64_t frequencyHz);
// MSG <station> <text>: false with the reason for the operator.
bool SendOperatorMessage(std::string_view to, std::string_view text, std::string& reply);

// ---- what the operator is shown

// The other stations that logged the call (CallKey) on the band.
std::vector<std::string> StationsWithCallOnBand(std::string_view call, int band);
// Bands (bit b-1) on which another station logged the call.
uint8_t OtherStationsBandsOfCall(std::string_view call);
// The other stations online on the band.
std::vector<std::string> OnlineStationsOnBand(int band);

struct StationStats {
  std::string name;
  bool online = false;
  bool self = false;
  int band = 0;
  int qsos = 0;       // not wiped
  int64_t score = 0;
  int rate10 = 0, rate60 = 0;  // QSOs of the last 10 / 60 minutes
  std::string lastQso;          // "HHMM CALL" of the latest, "" none
};
// The statistics of a set of records (all bands of a station) at `now`.
StationStats StatsOfRecords(const std::vector<QsoRecord>& records, const console::platform::DateTime& now);
// This station first, then the others by name.
std::vector<StationStats> AllStationStats(const console::platform::DateTime& now);

}  // namespace korvant
