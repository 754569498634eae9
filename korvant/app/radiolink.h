// The logger's use of the rotator and the radio (engine/radio/radio.h):
// the antenna turned to the station on the entry line, the band and mode of
// the next QSO following the radio. Without ROTATOR and RADIO in
// DEVICES.CFG none of this does anything.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "korvant/app/editfield.h"

namespace korvant {

struct RadioLinkState {
  // band follow: the radio's band as last read, and a change waiting for the
  // entry line to be free of a typed call
  int radioBand = 0;        // 1..8, 0 outside every band or unknown
  int pendingBand = 0;      // 1..8, 0 none
  int bandWhenPending = 0;  // the logger's band then: a change by hand drops it
  // mode follow, likewise (ModeIndex kSsb / kCw)
  int radioMode = 0;
  int pendingMode = 0;
  int modeWhenPending = 0;
  uint64_t readingsSeen = 0;
  bool showFrequency = false;  // a band was followed: its frequency goes on the message line
  std::string rotatorText;     // what the message line shows of the turn
  // the devices' reports, shown one at a time so that none hides another
  std::deque<std::string> reports;
  std::optional<uint64_t> reportShownMs;  // monotonic time the last one went up
};
extern RadioLinkState radioLink;
void ResetRadioLink();

// Starts the devices that DEVICES.CFG names (start-up, once).
void StartRadioLink();

// What the key wait brings the entry editor: a key, or (code 0) the news
// that the radio was followed, with the exit code the editor ends with.
struct EntryKey {
  uint16_t code = 0;
  ExitCode followed = exitcode::None;
};
// The key wait of the entry editors: while devices are running it shows
// their news on the message line and, when `lineFree` (the call field of
// the new QSO, nothing typed), may follow the radio's band or mode
// (ChangeBand, ChangeMode of editors.h) instead of returning a key.
EntryKey ReadEntryKey(bool lineFree);

// A text on the message line now, the editor's cursor left where it is.
void SayOnMessageLine(std::string_view text);

// Alt-R: the antenna to the bearing of the QSO on the entry line (its
// locator, else the locator the database proposes).
void AimAntennaAtEntry();
// ROT, ROTnnn (degrees) and ROTSTOP; false for any other text, and for all
// of them when no rotator is set up.
bool RunRotatorCommand(std::string_view text);
// Esc: a turning antenna stops.
void StopAntennaOnEsc();

// The band (1..8) the radio's frequency lies in once the band's transverter
// offset is added, 0 for none. Where several bands fit (transverters on one
// IF), the current band wins, else the lowest.
int BandOfRadioFrequency(int64_t hz, const std::array<double, 8>& offsetMhz, int currentBand);
// "432.200 MHz": the frequency on the band (offset added), in kHz steps.
std::string FrequencyText(int64_t hz, double offsetMhz);

}  // namespace korvant
