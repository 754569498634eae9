/*
 * Paints the settings panel, the key hints and the clock label, and later rewrites single values
 * in place. StatusPanel writes labels and values together; the Show functions then go through
 * UpdatePanelValue to overwrite a value alone, at fixed positions that must agree with the label
 * lengths in StatusPanel. Values are read from the keyer, contest and statistics state at the
 * moment of the call, so a changed setting appears only once it is drawn again. Each public
 * drawing function switches windows and ends in ReturnToLogWindow.
 */
#include "korvant/app/statuspanel.h"

#include <cmath>
#include <string>

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"
#include "korvant/state/statistics.h"
#include "korvant/data/version.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"

namespace korvant {

namespace cp = console::platform;

namespace {

// The background goes into the high four bits: Attr(4, 15) is 0x4F.
constexpr uint8_t Attr(int background, int foreground) {
  return static_cast<uint8_t>((background << 4) | foreground);
}
constexpr uint8_t kPanelAttr = Attr(4, 15);

void OpenPanelWindow() {
  cp::SetWindow(2, 1, 60, 8);
  cp::SetTextAttr(kPanelAttr);
}

void WriteAtCursor(int column, int row, std::string_view text) {
  cp::GotoXY(column, row);
  cp::WriteText(text);
}

std::string ToneText() {
  return keyerSettings.sidetoneOn ? std::to_string(keyerSettings.sidetoneHz) + " Hz" : "OFF  ";
}

std::string DbaseText() {
  switch (contest.dbaseMode) {
    case DbaseMode::AU: return "AU ";
    case DbaseMode::ON: return "ON ";
    case DbaseMode::OFF: return "OFF";
  }
  // A mode not listed above is shown as AU.
  return "AU ";
}

// Both texts are three characters wide, so "ON " wipes the last F of an earlier "OFF".
std::string ChkText() { return stats.instantCheck ? "ON " : "OFF"; }

std::string CqLoopText() {
  bool on;
  int32_t interval;
  {
    // Both fields are copied under one guard so that they belong together; the text is built after
    // the guard is gone.
    console::platform::TimerGuard guard;  // the slow tick runs the loop
    on = keyingState.cqLoopOn;
    interval = keyingState.cqLoopInterval;
  }
  if (!on) return "OFF      ";
  // Rounds to the nearest second, halves upwards: an interval of 45 is 2.5 and shows as 3.
  long seconds = std::lround(static_cast<double>(interval) / 18.0);
  return "ON " + std::to_string(seconds) + " sec.";
}

}  // namespace

void StatusPanel(std::string_view portName, std::string_view setupName) {
  cp::SetWindow(62, 23, 80, 25);
  cp::SetTextAttr(Attr(3, 15));
  cp::ClearWindow();
  WriteAtCursor(1, 1, "    Alt-H   HELP");
  WriteAtCursor(1, 2, "    Alt-X   QUIT");
  // The label fills columns 62 to 69; DrawTickCells puts the time itself from column 71.
  cp::SetWindow(62, 1, 80, 1);
  WriteAtCursor(1, 1, "  TIME -");

  OpenPanelWindow();
  cp::ClearWindow();
  console::DrawDoubleBox(2, 1, 58, 3, 15);
  cp::SetTextAttr(Attr(4, 11));
  WriteAtCursor(10, 2, std::string("KORVANT ver ") + kVersion);
  cp::SetTextAttr(kPanelAttr);
  WriteAtCursor(5, 4, "F I L E   -   " + console::UpCaseText(contest.baseName));
  // The parameter file allows 35 characters; the panel's field has 14.
  WriteAtCursor(5, 5, "C A L L   -   " + contest.ownCall.substr(0, 14));
  WriteAtCursor(5, 6, "CW ACCEL. -   " + std::to_string(keyerSettings.qrqOffset) + " WPM");
  WriteAtCursor(5, 7, "CW PORT   -   " + std::string(portName.substr(0, 4)));
  // The value starts at column 19, so twelve characters end at column 30, clear of the second
  // column of settings at 33.
  WriteAtCursor(5, 8, "S E T U P -   " + std::string(setupName.substr(0, 12)));
  WriteAtCursor(33, 4, "CW TONE   -  " + ToneText());
  WriteAtCursor(33, 5, "S P E E D -  " + std::to_string(keyerSettings.speedWpm) + " WPM");
  WriteAtCursor(33, 6, std::string("CW ABBREV -  ") + (cwBuffer.cutNumbers ? "ON " : "OFF"));
  // The label is 13 characters long, which puts the first value at column 46; three letters and "
  // / " later the second stands at 52. ShowDbaseAndChk relies on both positions.
  WriteAtCursor(33, 7, "DBASE/CHK -  " + DbaseText() + (stats.instantCheck ? " / ON " : " / OFF"));
  WriteAtCursor(33, 8, "F1 LOOP   -  " + CqLoopText());
  ReturnToLogWindow();
}

void UpdatePanelValue(int column, int row, std::string_view text) {
  OpenPanelWindow();
  WriteAtCursor(column, row, text);
  ReturnToLogWindow();
}

void ShowSpeed() { UpdatePanelValue(46, 5, std::to_string(keyerSettings.speedWpm) + " "); }
void ShowAbbrev() { UpdatePanelValue(46, 6, cwBuffer.cutNumbers ? "ON " : "OFF"); }
void ShowDbaseAndChk() {
  UpdatePanelValue(46, 7, DbaseText());
  UpdatePanelValue(52, 7, ChkText());
}
void ShowCqLoop() { UpdatePanelValue(46, 8, CqLoopText()); }

void ShowMessageLine(int row, std::string_view text) {
  std::string_view shown = text.substr(0, 35);
  // The window is two columns wider than the text, for a blank on either side: five characters
  // take columns 14 to 20, the full 35 reach column 50.
  cp::SetWindow(14, row, 15 + static_cast<int>(shown.size()), row);
  cp::SetTextAttr(Attr(5, 15));
  cp::ClearWindow();
  console::WriteAt(1, 1, std::string(" ").append(console::UpCaseText(shown)));
  ReturnToLogWindow();
}

// The text is not cut here: the caller must choose an endColumn that leaves room, the window being
// endColumn - 2 characters wide.
void ShowBottomMessage(int endColumn, std::string_view text) {
  cp::SetWindow(3, 25, endColumn, 25);
  cp::SetTextAttr(Attr(6, 15));
  cp::ClearWindow();
  console::WriteAt(1, 1, text);
  ReturnToLogWindow();
}

void ReturnToLogWindow() { OpenLogWindow(); }

}  // namespace korvant
