#include "korvant/app/radiolink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/keyboard.h"
#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/engine/keyer/device.h"
#include "korvant/engine/radio/radio.h"
#include "korvant/engine/voice/voice.h"
#include "korvant/app/editors.h"
#include "korvant/app/netlink.h"
#include "korvant/data/locator.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/app/statuspanel.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant {

RadioLinkState radioLink;
void ResetRadioLink() { radioLink = RadioLinkState{}; }

namespace {

namespace cp = console::platform;

static_assert(cp::kRadioBandCount == kBandCount);

// How often the key wait looks at the devices when nothing wakes it: under
// the scripted backend (tests), where no thread runs to wake it. Elsewhere
// the device and network threads wake it when they have news, and it sleeps
// otherwise, but for a report or notice held on the message line.
constexpr int kServiceMs = 55;
constexpr int64_t kIdleServiceMs = 60000;
constexpr int kMessageRow = 19;
constexpr size_t kMessageWidth = 34;  // the message line's 35 less the leading blank
constexpr int kHighestCommandBearing = 360;
constexpr uint64_t kReportHoldMs = 2000;  // a report stands at least this long before the next

bool DevicesRunning() { return RotatorConfigured() || RadioConfigured() || ActiveKeyingDevice(); }
bool IsNewQso() { return qsoTable.currentNumber == qsoTable.newNumber; }

std::string Degrees(double bearing) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03ld\xF8", std::lround(bearing) % 360);
  return buf;
}

// On the message line, leaving the cursor where the editor has it. The
// texts are padded to one width, so that a shorter one covers a longer one
// before it.
void Say(std::string_view text) {
  console::WindowState saved;
  console::SaveWindowState(saved);
  std::string padded(text);
  if (padded.size() < kMessageWidth) padded.resize(kMessageWidth, ' ');
  ShowMessageLine(kMessageRow, padded);
  console::RestoreWindowState(saved);
}

// While a turn is on: the target and the bearing read back; once it is
// over, where the antenna stopped, once.
void ShowTurn() {
  std::optional<double> target = AntennaTarget();
  std::optional<double> bearing = AntennaBearing();
  if (target) {
    std::string text = "ROTATOR " + (bearing ? Degrees(*bearing) + " " : std::string()) + "-> " + Degrees(*target);
    if (text != radioLink.rotatorText) Say(text);
    radioLink.rotatorText = text;
    return;
  }
  if (radioLink.rotatorText.empty()) return;
  radioLink.rotatorText.clear();
  if (bearing) Say("ROTATOR AT " + Degrees(*bearing));
}

void TakeRadioReading() {
  uint64_t readings = RadioReadings();
  if (readings == radioLink.readingsSeen) return;
  radioLink.readingsSeen = readings;
  const cp::RadioSetting& s = cp::settings.radio;
  if (s.followBand) {
    int band = BandOfRadioFrequency(RadioFrequency(), s.offsetMhz, contest.bandIndex);
    if (band != radioLink.radioBand && band != 0) {
      radioLink.pendingBand = band;
      radioLink.bandWhenPending = contest.bandIndex;
    }
    radioLink.radioBand = band;
  }
  if (s.followMode) {
    RadioModeKind kind = RadioMode();
    int mode = kind == RadioModeKind::Cw ? kCw : kind == RadioModeKind::Phone ? kSsb : 0;
    if (mode != radioLink.radioMode && mode != 0) {
      radioLink.pendingMode = mode;
      radioLink.modeWhenPending = qsoTable.modeIndex;
    }
    radioLink.radioMode = mode;
  }
}

// Carries out a waiting change; returns the exit code the call editor ends
// with, as the band and mode keys end it, or None. A change the operator
// made by hand meanwhile wins over the radio.
ExitCode Follow() {
  if (radioLink.pendingBand) {
    int band = std::exchange(radioLink.pendingBand, 0);
    if (band != contest.bandIndex && radioLink.bandWhenPending == contest.bandIndex) {
      radioLink.showFrequency = true;
      // The new band's log brings the mode of its last QSO: the radio's
      // mode is applied again afterwards.
      if (radioLink.radioMode) {
        radioLink.pendingMode = radioLink.radioMode;
        radioLink.modeWhenPending = 0;
      }
      ChangeBand(band);
      return exitcode::CheckCall;
    }
  }
  if (radioLink.pendingMode) {
    int mode = std::exchange(radioLink.pendingMode, 0);
    bool byHand = radioLink.modeWhenPending != 0 && radioLink.modeWhenPending != qsoTable.modeIndex;
    if (mode != qsoTable.modeIndex && !byHand) {
      ChangeMode(mode == kCw ? Mode::Cw : Mode::Ssb);
      return exitcode::Paged;
    }
  }
  return exitcode::None;
}

// One look at the devices from the key wait.
ExitCode ServiceDevices(bool lineFree) {
  PumpRadioPolls();
  for (std::string& report : TakeRadioMessages()) radioLink.reports.push_back(std::move(report));
  for (std::string& report : TakeKeyerMessages()) radioLink.reports.push_back(std::move(report));
  uint64_t now = cp::MonotonicMs();
  if (!radioLink.reports.empty() && (!radioLink.reportShownMs || now - *radioLink.reportShownMs >= kReportHoldMs)) {
    std::string text = std::move(radioLink.reports.front());
    radioLink.reports.pop_front();
    // A long one goes up in pieces, each held as long as a report, broken
    // between words where a word fits.
    if (text.size() > kMessageWidth) {
      size_t cut = text.rfind(' ', kMessageWidth);
      if (cut == std::string::npos || cut <= 2) cut = kMessageWidth;
      radioLink.reports.push_front("  " + text.substr(text[cut] == ' ' ? cut + 1 : cut));
      text.resize(cut);
    }
    Say(text);
    radioLink.reportShownMs = now;
  }
  if (RotatorConfigured()) ShowTurn();
  if (!RadioConfigured()) return exitcode::None;
  TakeRadioReading();
  if (radioLink.showFrequency) {
    radioLink.showFrequency = false;
    int band = contest.bandIndex;
    Say("RADIO " + FrequencyText(RadioFrequency(), cp::settings.radio.offsetMhz[static_cast<size_t>(band - 1)]));
  }
  if (!lineFree || !IsNewQso()) return exitcode::None;
  return Follow();
}

void TurnTo(double bearing) {
  TurnAntenna(bearing);
  radioLink.rotatorText = "ROTATOR -> " + Degrees(bearing);
  Say(radioLink.rotatorText);
}

}  // namespace

void StartRadioLink() {
  radioLink = RadioLinkState{};
  cp::LoadSettings();
  StartRadioControl(cp::settings.rotator, cp::settings.radio);
}

void SayOnMessageLine(std::string_view text) { Say(text); }

// Milliseconds the key wait may sleep before the next look; a wake ends it
// sooner.
int ServiceWaitMs() {
  if (cp::TicksAreManual()) return kServiceMs;
  int64_t wait = kIdleServiceMs;
  auto until = [&](uint64_t shownMs, uint64_t holdMs) {
    uint64_t now = cp::MonotonicMs();
    int64_t left = shownMs + holdMs > now ? static_cast<int64_t>(shownMs + holdMs - now) : 0;
    wait = std::min(wait, left);
  };
  if (!radioLink.reports.empty() && radioLink.reportShownMs) until(*radioLink.reportShownMs, kReportHoldMs);
  if (std::optional<uint64_t> notice = NetworkNoticeDueMs()) until(*notice, 0);
  return static_cast<int>(std::min<int64_t>(wait, INT32_MAX));
}

EntryKey ReadEntryKey(bool lineFree) {
  if (!DevicesRunning() && !NetworkLinkActive() && !VoiceKeyerOn()) return {console::ReadKeyCode()};
  for (;;) {
    ServiceNetwork();
    for (std::string& text : ServiceVoiceKeyer()) radioLink.reports.push_back(std::move(text));
    // Keys typed ahead come first: a call typed meanwhile blocks the follow.
    if (cp::KeyPressed()) return {console::ReadKeyCode()};
    if (ExitCode followed = ServiceDevices(lineFree); followed != exitcode::None) return {0, followed};
    if (cp::WaitForKey(ServiceWaitMs())) return {console::ReadKeyCode()};
  }
}

void AimAntennaAtEntry() {
  if (!RotatorConfigured()) return;
  const QsoRecord& r = Qso(qsoTable.currentNumber);
  std::string locator = Text(r.locator);
  if (!IsValidLocator(locator) || locator == WipeMarker) {
    // The call as it stands: still being typed in the call field, else the
    // record's.
    const bool typing = editor.number == qsoTable.currentNumber && editor.field == Field::Call;
    locator = std::string(ProposedLocatorFor(typing ? editor.typed : Text(r.call)));
  }
  if (!IsValidLocator(locator) || locator == WipeMarker) {
    Say("ROTATOR: NO LOCATOR");
    return;
  }
  Position to = LocatorToPosition(locator);
  const Position& own = contest.ownPosition;
  TurnTo(DistanceAndBearing(own, to).bearing);
}

bool RunRotatorCommand(std::string_view text) {
  if (!RotatorConfigured() || text.substr(0, 3) != "ROT") return false;
  std::string_view rest = text.substr(3);
  if (rest.empty()) {
    AimAntennaAtEntry();
    return true;
  }
  if (rest == "STOP") {
    StopAntenna();
    radioLink.rotatorText.clear();
    Say("ROTATOR STOPPED");
    return true;
  }
  int degrees = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    degrees = std::min(degrees * 10 + (c - '0'), 100000);
  }
  if (degrees > kHighestCommandBearing)
    Say("ROTATOR: 0..360 DEGREES");
  else
    TurnTo(degrees);
  return true;
}

void StopAntennaOnEsc() {
  if (!AntennaTurning()) return;
  StopAntenna();
  radioLink.rotatorText.clear();
  Say("ROTATOR STOPPED");
}

int BandOfRadioFrequency(int64_t hz, const std::array<double, 8>& offsetMhz, int currentBand) {
  if (hz <= 0) return 0;
  int first = 0;
  for (int b = 1; b <= kBandCount; ++b) {
    const cp::RadioBand& band = cp::kRadioBands[static_cast<size_t>(b - 1)];
    double onBand = static_cast<double>(hz) + offsetMhz[static_cast<size_t>(b - 1)] * 1e6;
    if (onBand < static_cast<double>(band.lowHz) || onBand > static_cast<double>(band.highHz)) continue;
    if (b == currentBand) return b;
    if (!first) first = b;
  }
  return first;
}

std::string FrequencyText(int64_t hz, double offsetMhz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f MHz", (static_cast<double>(hz) + offsetMhz * 1e6) / 1e6);
  return buf;
}

}  // namespace korvant
