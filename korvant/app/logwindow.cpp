/*
 * Moves the operator through the QSO table in a window of eight lines and runs the dialogs that
 * jump, search and edit times. Two values must always agree: qsoTable.currentNumber says which QSO
 * is current, logWindow.entryRow on which row it is drawn. StepUp and StepDown change them
 * together, and paging, scrolling and searching are built from these steps; the jumps set both and
 * then redraw. Drawing uses window coordinates, so the log window has to be the current one, and a
 * move ends with PlaceEntryCursor.
 */
#include "korvant/app/logwindow.h"

#include <charconv>
#include <cstdio>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/app/editfield.h"
#include "korvant/app/editors.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/clockfile.h"
#include "korvant/data/qso.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace cp = console::platform;
namespace files = console::platform::files;

LogWindowState logWindow;
void ResetLogWindow() { logWindow = LogWindowState{}; }

namespace {


// Returns a reference: assigning to Current() moves the table's own current QSO.
int& Current() { return qsoTable.currentNumber; }
int NewNumber() { return qsoTable.newNumber; }

// Rows past the table's last record (only near a full band) stay blank.
void DrawNumberedLine(int row, int number) {
  if (number >= 1 && number <= qsoTable.capacity + 1) {
    DrawQsoLine(row, Qso(number));
  } else {
    cp::GotoXY(1, row);
    cp::ClearToLineEnd();
  }
}

// Replaces bits 4 to 6 only, so the text colour stays: 0x2F with background 5 becomes 0x5F.
void SetBackground(int background) {
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x8F) | (background << 4)));
}

std::string PointsText(int16_t points) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%5d", points);
  return buffer;
}

// The whole text has to be a number apart from blanks at the ends: " 12 " gives 12, while "12a"
// and an empty text fail. A minus sign is accepted, so callers check the range, and `out` may have
// been changed even when the result is false.
bool ParseNumber(std::string_view text, int& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// `wanted` must come in capitals and not empty, as an empty text would be found in every call. The
// number has to match as a whole ("12" does not find 112), whereas call and locator match on any
// part.
bool Matches(const QsoRecord& qso, const std::string& wanted) {
  if (console::RemoveChar(Text(qso.number), ' ') == wanted) return true;
  std::string part = wanted.substr(0, 12);
  return Text(qso.call).find(part) != std::string::npos ||
         Text(qso.locator).find(part) != std::string::npos;
}

// Year of the clock dialog's two digits: the PC's century window.
int FullYear(int twoDigits) { return twoDigits <= 50 ? twoDigits + 2000 : twoDigits + 1900; }

void RestoreEditCursor() { ShowInsertModeCursor(); }

}  // namespace

void OpenLogWindow() {
  cp::SetWindow(2, 10, 60, 17);
  cp::SetTextAttr(kLogAttr);
}

void PlaceEntryCursor() { cp::GotoXY(8, logWindow.entryRow); }

void DrawQsoLine(int row, const QsoRecord& qso) {
  console::WriteField(2, row, 4, Text(qso.time));
  console::WriteField(8, row, 14, Text(qso.call));
  console::WriteField(23, row, 3, Text(qso.rstSent));
  console::WriteField(26, row, 4, SerialSentText(Text(qso.number)));
  console::WriteField(32, row, 3, Text(qso.rstRcvd));
  console::WriteField(36, row, 4, Text(qso.serialRcvd));
  console::WriteField(49, row, 3, Text(qso.mode));
  console::WriteField(41, row, 6, Text(qso.locator));
  console::WriteField(53, row, 5, PointsText(qso.points));
}

// Leaves entryRow alone, so the caller sets it to the row where the current QSO lands: 1 for
// direction 0, kLogRows for direction 1. With direction 1 and QSO 20, the rows show 13 to 20.
void RedrawLogWindow(int direction) {
  int first = Current();
  if (direction == 1) {
    if (Current() < kLogRows) return;
    first = Current() - (kLogRows - 1);
  }
  for (int row = 1; row <= kLogRows; ++row) DrawNumberedLine(row, first + row - 1);
}

// Has no limit of its own: the caller makes sure that Current() is above 1. On row 1 the entry row
// stays and the lines move down instead, so QSO 13 on top becomes 12 with 13 below it.
void StepUp() {
  --Current();
  if (logWindow.entryRow == 1) RedrawLogWindow(0);
  else --logWindow.entryRow;
}

// The mirror of StepUp; the caller makes sure that Current() is below NewNumber().
void StepDown() {
  ++Current();
  if (logWindow.entryRow == kLogRows) RedrawLogWindow(1);
  else ++logWindow.entryRow;
}

// The loaded QSOs fill the window from the top; once there are eight lines
// the newest ones stay and the empty new QSO sits on the bottom row.
void ShowLastLines() {
  Current() = NewNumber();
  if (NewNumber() >= kLogRows) {
    logWindow.entryRow = kLogRows;
    RedrawLogWindow(1);
  } else {
    // A short log does not cover all rows, so lines left from a longer one are cleared first. With
    // NewNumber() 3, rows 1 to 3 are drawn and the entry is on row 3.
    cp::ClearWindow();
    logWindow.entryRow = NewNumber();
    for (int n = 1; n <= NewNumber(); ++n) DrawNumberedLine(n, n);
  }
  PlaceEntryCursor();
}

bool LineUp() {
  if (Current() <= 1) return false;
  StepUp();
  PlaceEntryCursor();
  return true;
}

bool LineDown() {
  if (Current() >= NewNumber()) return false;
  StepDown();
  PlaceEntryCursor();
  return true;
}

bool PageUp() {
  if (Current() <= 1) return false;
  console::HideCursor();
  // From QSO 20 on row 8, seven steps only move the entry row up to QSO 13, and the eighth scrolls
  // to 12.
  for (int i = 0; i < kLogRows && Current() > 1; ++i) StepUp();
  RestoreEditCursor();
  PlaceEntryCursor();
  return true;
}

bool PageDown() {
  if (Current() >= NewNumber()) return false;
  console::HideCursor();
  for (int i = 0; i < kLogRows && Current() < NewNumber(); ++i) StepDown();
  RestoreEditCursor();
  PlaceEntryCursor();
  return true;
}

namespace {

// Scrolls visibly, one line per shown screen, until the end or a key.
void ScrollUntilKey(int target, void (*step)()) {
  // `step` must lead towards `target`, or only a key would end the loop. The key is looked for
  // after a step, so at least one line is moved.
  console::HideCursor();
  while (Current() != target) {
    step();
    PlaceEntryCursor();
    if (cp::KeyPressed()) break;
  }
  // The key that stopped the scrolling is dropped here and does not act as a command.
  console::FlushKeyboard();
  RestoreEditCursor();
  PlaceEntryCursor();
}

}  // namespace

bool ScrollToFirst() {
  if (Current() <= 1) return false;
  ScrollUntilKey(1, StepUp);
  return true;
}

bool ScrollToLast() {
  if (Current() >= NewNumber()) return false;
  ScrollUntilKey(NewNumber(), StepDown);
  return true;
}

bool JumpToBegin() {
  if (NewNumber() < kLogRows) return false;
  Current() = 1;
  logWindow.entryRow = 1;
  RedrawLogWindow(0);
  PlaceEntryCursor();
  return true;
}

bool JumpToEnd() {
  // With fewer than eight lines RedrawLogWindow(1) would draw nothing and row 8 would be wrong for
  // the entry.
  if (NewNumber() < kLogRows) return false;
  Current() = NewNumber();
  logWindow.entryRow = kLogRows;
  RedrawLogWindow(1);
  PlaceEntryCursor();
  return true;
}

void JumpToQso() {
  console::OpenDialog(23, 22, 41, 24, " JUMP TO ", 11, 12);
  cp::ClearWindow();
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | 15));
  console::WriteAt(3, 1, "QSO Nr : ");
  std::string typed = console::EditLine(12, 1, 4, "");
  console::CloseDialog();
  int number = 0;
  // The empty new QSO is no target, hence the upper limit of NewNumber() - 1. Any other input
  // leaves the position as it was.
  if (ParseNumber(typed, number) && number >= 1 && number <= NewNumber() - 1) {
    Current() = number;
    logWindow.entryRow = 1;
    RedrawLogWindow(0);
  }
  PlaceEntryCursor();
}

void SearchLog() {
  console::OpenDialog(22, 22, 50, 24, " SEARCH IN THE LOG ", 11, 12);
  cp::ClearWindow();
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | 15));
  std::string wanted;
  // An empty text is asked for again; Esc is the way out.
  while (wanted.empty()) {
    ExitCode code = exitcode::None;
    EditField(3, 1, 14, wanted, code);
    if (code == exitcode::FieldEsc) {
      console::CloseDialog();
      PlaceEntryCursor();
      return;
    }
  }
  wanted = console::UpCaseText(wanted);
  console::CloseDialog();
  console::SetCursorMiddle();
  for (;;) {
    // Steps before it compares, so the search runs towards older QSOs, leaves out the one it
    // starts from and goes on past the last find. It ends at QSO 1 whether that one matches or
    // not.
    while (Current() > 1) {
      StepUp();
      if (Matches(Qso(Current()), wanted)) break;
    }
    PlaceEntryCursor();
    if (Current() == 1) break;
    // Any key but Esc looks for the next match.
    if (console::ReadKeyCode() == cp::key::Esc) break;
  }
  console::FlushKeyboard();
  RestoreEditCursor();
  PlaceEntryCursor();
}

bool EditQsoTime() {
  if (Current() >= NewNumber()) return false;
  // A reference into the table: what Enter confirms below changes the logged QSO at once.
  QsoRecord& qso = Qso(Current());
  SetBackground(5);
  console::OpenDialog(35, 10, 62, 13, std::string(" ").append(Text(qso.call)).append(" "), 10, 11);
  cp::ClearWindow();
  console::WriteAt(2, 1, "TIME : " + Text(qso.time));
  console::WriteAt(2, 2, "DATE : " + Text(qso.date));
  for (;;) {
    // Read anew in each round, so a time left with Up or Down instead of Enter is dropped.
    std::string time = Text(qso.time);
    ExitCode code = exitcode::None;
    EditField(9, 1, 5, time, code);
    if (code == exitcode::FieldEsc) break;
    if (code == exitcode::FieldEnter) SetText(qso.time, time.substr(0, 4));
    std::string date = Text(qso.date);
    EditField(9, 2, 7, date, code);
    if (code == exitcode::FieldEnter) SetText(qso.date, date.substr(0, 6));
    // Up and Down in the date field lead back to the time; other keys that end the field close the
    // dialog.
    if (code != exitcode::FieldUp && code != exitcode::FieldDown) break;
  }
  console::CloseDialog();
  SetBackground(2);
  PlaceEntryCursor();
  return true;
}

void ClockDialog() {
  // Cleared so that Enter on the untouched time does not set the clock, which would put the
  // seconds back to 0.
  editFieldState.fieldChanged = false;
  cp::DateTime now = cp::NowUtc();
  std::string date = DateStamp(now), time = TimeStamp(now);
  int64_t correction = cp::ClockCorrectionMs();
  SetBackground(2);
  console::OpenDialog(45, 10, 72, 13, " GMT OK? ", 10, 11);
  cp::ClearWindow();
  console::WriteAt(2, 1, "TIME : " + time);
  console::WriteAt(2, 2, "DATE : " + date);
  for (;;) {
    ExitCode code = exitcode::None;
    EditField(9, 1, 5, time, code);
    if (code == exitcode::FieldEsc) break;
    int hour = 0, minute = 0;
    // The length is tested before substr(2, 2), which throws on a text shorter than two
    // characters.
    if (code == exitcode::FieldEnter && editFieldState.fieldChanged &&
        ParseNumber(time.substr(0, 2), hour) && time.size() >= 4 &&
        ParseNumber(time.substr(2, 2), minute))
      cp::SetTimeOfDay(hour, minute, 0);
    EditField(9, 2, 7, date, code);
    int day = 0, month = 0, year = 0;
    // Read as day, month, year: "010224" gives 1, 2 and 2024.
    if (code == exitcode::FieldEnter && date.size() >= 6 && ParseNumber(date.substr(0, 2), day) &&
        ParseNumber(date.substr(2, 2), month) && ParseNumber(date.substr(4, 2), year))
      cp::SetDate(day, month, FullYear(year));
    if (code != exitcode::FieldUp && code != exitcode::FieldDown) break;
  }
  console::CloseDialog();
  // The file is written only when the dialog really moved the correction.
  if (cp::ClockCorrectionMs() != correction) SaveClockCorrection();
}

void SaveClockCorrection() {
  ReplaceOrAsk(kClockFileName, files::JoinLines({std::to_string(cp::ClockCorrectionMs())}));
}

}  // namespace korvant
