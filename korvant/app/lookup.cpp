#include "korvant/app/lookup.h"

#include <cstring>
#include <optional>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/statuspanel.h"
#include "korvant/data/dbline.h"
#include "korvant/data/locator.h"
#include "korvant/data/qso.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr uint8_t kLookupAttr = 0x4F;  // white on red, over the CheckWindow
constexpr int kLookupWidth = 56;       // columns of a look-up row
constexpr int kBearingColumn = 49;

std::string Padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// One row of the look-up window: locator, the bands it is known on, bearing
// and distance from the own station (none for a locator that is no locator).
std::string LookupRow(std::string_view locator, uint8_t bands) {
  std::string row = Padded(locator, calldb::kLineLocatorChars);
  row.resize(kLookupWidth, ' ');
  for (int k = 0; k < kBandCount; ++k)
    if (bands & (1u << k)) row.replace(static_cast<size_t>(8 + 5 * k), 4, BandAt(k + 1).mhzLabel);
  if (IsValidLocator(locator) && locator.substr(0, 6) != WipeMarker) {
    Position other = LocatorToPosition(locator);
    const Position& own = contest.ownPosition;
    DistanceBearing qrb = DistanceAndBearing(own, other);
    std::string tail = console::FormatReal(qrb.bearing, 3, 0) + "\xF8" + std::to_string(qrb.distance);
    row.replace(kBearingColumn - 1, tail.size(), tail);
  }
  return row;
}

}  // namespace

void StartDatabase() {
  OpenDatabase();
  if (callLocDb.unloaded.empty()) return;
  // The operator should know why a station in the file is not proposed.
  console::WindowState saved;
  console::SaveWindowState(saved);
  console::ShowMessageBox(40, 11, UnloadedNotice(), console::kBoxTitleAttr);
  console::ReadKeyCode();
  console::CloseDialog();
  console::RestoreWindowState(saved);
}

void LookUpCall(std::string_view call, int band, bool proposeLocator) {
  (void)band;  // every known band of the call is shown
  const std::vector<LookupMatch> matches = LookUpCallLocators(call);
  cp::SetWindow(1, 19, 61, 25);
  // More than seven matches: the last row shows the last one.
  for (size_t k = 0; k < matches.size(); ++k)
    console::PutText(1, static_cast<int>(std::min<size_t>(k + 1, kMaxLookupEntries)),
                     LookupRow(matches[k].locator, matches[k].bands), kLookupAttr);
  if (qsoTable.currentNumber == qsoTable.newNumber) {
    QsoRecord& r = Qso(qsoTable.currentNumber);
    if (!proposeLocator)
      SetText(r.locator, "");
    else if (IsEmpty(r.locator))
      SetText(r.locator, lookupList.proposed);
  }
  OpenLogWindow();
}

void OfferDatabaseLocators(std::string_view call, bool dupe, bool proposeLocator) {
  if (!dupe && contest.dbaseMode != DbaseMode::OFF && !call.empty())
    LookUpCall(call, contest.bandIndex, proposeLocator);
  else
    ClearLookupList();
}

void NextLookupLocator() {
  std::optional<std::string> locator = StepLookupLocator();
  if (!locator) return;
  SetText(Qso(qsoTable.currentNumber).locator, lookupList.proposed);
  OpenLogWindow();
  cp::GotoXY(column::Locator, logWindow.entryRow);
  cp::WriteText(*locator);
}

void RunDbaseCommand(std::string_view modeText) {
  const DbaseMode before = contest.dbaseMode;
  if (std::optional<DbaseMode> mode = ParseDbaseMode(modeText.substr(0, 3))) contest.dbaseMode = *mode;
  // Without the file only the mode changes, unless this contest learnt
  // stations: then the file is written now, as a later quit in mode ON or
  // OFF would not write it.
  const bool unsaved = callLocDb.changed && callLocDb.allocated;
  if (!unsaved && !files::Exists(kDatabaseFileName)) {
    ShowDbaseAndChk();
    return;
  }
  // Every mode change that drops the records or reads them anew keeps the
  // updates of the contest so far first.
  if (unsaved) {
    if (int err = SaveDatabase()) {
      contest.dbaseMode = before;
      console::ShowErrorBox(std::string(kDatabaseFileName) + " not saved (" + std::strerror(err) + "). ");
      ShowDbaseAndChk();
      return;
    }
  }
  ReloadDatabase(contest.dbaseMode);
  ShowDbaseAndChk();
}

void ShowDatabaseRoom() {
  ShowBottomMessage(42, "  Memory available for " + std::to_string(callLocDb.capacity - callLocDb.count) +
                            " DB record`s");
}

}  // namespace korvant
