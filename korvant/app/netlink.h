// The logger's side of several stations sharing a contest
// (korvant/engine/network/network.h): the link to the broker started from
// DEVICES.CFG, its news on the message line, and the few places where the
// operator's screen shows the other stations. Without NETWORK in
// DEVICES.CFG every call here does nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvant {

// Start-up, once the contest's log is loaded.
void StartNetworkLink();
// Back to the start: the link stopped, the engine and its notices gone.
void ResetNetLink();
bool NetworkLinkActive();
// The key wait's idle work: what arrived is taken in, the mirrors written,
// learnt pairs given to the database, the presence kept current and the
// news shown on the message line.
void ServiceNetwork();
// When the next notice waiting behind the one shown may go up (monotonic
// ms); nothing when none waits.
std::optional<uint64_t> NetworkNoticeDueMs();
// A QSO of the current band was stored (new, edited or wiped).
void PublishStoredQso(int number);
// The current band's log was written whole (band change, quit): what
// changed in it since it was last published goes out.
void PublishSavedLog();
// NET (the station window) and MSG <station> <text>; false for any other text.
bool RunNetworkCommand(std::string_view text);
// The dupe check's part: a line for each other station that logged the call
// on this band, at the check window's cursor; true when there was one.
bool WriteNetworkDupes(const std::string& call);
// Ctrl-B's part: " --- " (yellow) in the positions of the bands on which
// another station logged the call, on the check window's row 6.
void MarkOtherStationsBands(const std::string& call);
// After a band change: names the online stations already on the band.
void WarnIfBandTaken(int band);

}  // namespace korvant
