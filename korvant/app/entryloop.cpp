#include "korvant/app/entryloop.h"

#include <cstdio>

#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/editors.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/locator.h"
#include "korvant/state/bandlog.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/app/netlink.h"
#include "korvant/state/contest.h"
#include "korvant/state/points.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/app/sending.h"
#include "korvant/app/commands.h"
#include "korvant/app/quit.h"

namespace korvant {

EntryState entry;

namespace {

namespace cp = console::platform;

constexpr uint8_t kNoticeAttr = 0x4E;  // yellow on red, as the message boxes

struct FieldPlace {
  int column, maximum;
};
constexpr FieldPlace PlaceOf(Field f) {
  switch (f) {
    case Field::Call: return {column::Call, 14};
    case Field::ReportSent: return {column::RstSent, 3};
    case Field::ReportRcvd: return {column::RstRcvd, 3};
    case Field::SerialRcvd: return {column::SerialRcvd, 4};
    case Field::Locator: return {column::Locator, 6};
  }
  return {column::Call, 14};
}

// What the last failed store said, for the box the loop shows.
std::string storeFailure;

QsoRecord& Current() { return Qso(qsoTable.currentNumber); }
bool IsNewQso() { return qsoTable.currentNumber == qsoTable.newNumber; }

void WriteOnLine(int col, std::string_view text) {
  cp::SetTextAttr(kLogAttr);
  cp::GotoXY(col, logWindow.entryRow);
  cp::WriteText(text);
}

std::string PointsText(int16_t points) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5d", points);
  return buf;
}

Step Edit(Field f) { return {StepKind::Edit, f, false}; }
Step Top() { return {StepKind::LineTop, Field::Call, false}; }
Step Complete(Field orElse) { return {StepKind::Complete, orElse, false}; }
Step QuitThen(Step s) {
  s.quitFirst = true;
  return s;
}

// The line stays as typed; the operator is told in its place until a key
// comes (the key is left for the editor).
void ShowLogFull() {
  OpenLogWindow();
  cp::GotoXY(1, logWindow.entryRow);
  cp::SetTextAttr(kNoticeAttr);
  std::string text(1, ' ');
  text += LogFullMessage();
  // 58 of the window's 59 cells: output into the last cell of the bottom
  // row would scroll the log window.
  text.resize(58, ' ');
  cp::WriteText(text);
  cp::WaitForKey(-1);
  OpenLogWindow();
  // A QSO line leaves the cells between its fields alone: the notice's
  // letters there must go first.
  cp::GotoXY(1, logWindow.entryRow);
  cp::ClearToLineEnd();
  DrawQsoLine(logWindow.entryRow, Current());
}

// Runs the field's editor on the record of CurrentNumber; the text goes
// back into the record the editor last worked on.
ExitCode EditOne(Field f) {
  FieldPlace p = PlaceOf(f);
  editor.number = qsoTable.currentNumber;
  editor.field = f;
  std::string text = FieldText(Current(), f);
  ExitCode code = exitcode::None;
  int row = logWindow.entryRow;
  switch (f) {
    case Field::Call: code = EditCall(p.column, row, p.maximum, text); break;
    case Field::ReportSent:
    case Field::ReportRcvd: code = EditReport(p.column, row, p.maximum, text); break;
    case Field::SerialRcvd: code = EditSerial(p.column, row, p.maximum, text); break;
    case Field::Locator: code = EditLocator(p.column, row, p.maximum, text); break;
  }
  if (f == Field::SerialRcvd) text = PadSerial(text);
  SetFieldText(Qso(editor.number), f, text);
  editor.number = 0;
  return code;
}

// What the loop does after the edit of field f ended with code: the
// display and checks that follow the edit, then the step of the table.
struct Outcome {
  Step step;
  std::optional<CompleteResult> completed;  // CompleteQso ran inside the call check
};

Outcome AfterEdit(Field f, ExitCode code) {
  QsoRecord& r = Current();
  bool callEmpty = IsEmpty(r.call);
  OpenLogWindow();
  switch (f) {
    case Field::Call:
      WriteOnLine(column::Call, Text(r.call));
      if (!callEmpty && (code <= exitcode::Space || code == exitcode::CheckCall)) {
        std::optional<CompleteResult> completed;
        if (!CallCheck(code, &completed)) return {Top(), std::nullopt};
        if (completed) return {Top(), completed};
      }
      break;
    case Field::ReportSent: WriteOnLine(column::RstSent, Text(r.rstSent)); break;
    case Field::ReportRcvd: WriteOnLine(column::RstRcvd, Text(r.rstRcvd) + " "); break;
    case Field::SerialRcvd: WriteOnLine(column::SerialRcvd, Text(r.serialRcvd)); break;
    case Field::Locator:
      if (!IsEmpty(r.locator)) WriteOnLine(column::Locator, Text(r.locator));
      // Alt-X is honoured here too, so that the quit key works from every field.
      if (callEmpty && code != exitcode::Quit) return {Top(), std::nullopt};
      break;
  }
  return {NextStep(f, callEmpty, code), std::nullopt};
}

}  // namespace

void ResetEntryState() {
  entry = EntryState{};
  storeFailure.clear();
}

std::string FieldText(const QsoRecord& r, Field field) {
  switch (field) {
    case Field::Call: return Text(r.call);
    case Field::ReportSent: return Text(r.rstSent);
    case Field::ReportRcvd: return Text(r.rstRcvd);
    case Field::SerialRcvd: return Text(r.serialRcvd);
    case Field::Locator: return Text(r.locator);
  }
  return {};
}

void SetFieldText(QsoRecord& r, Field field, std::string_view text) {
  switch (field) {
    case Field::Call: SetText(r.call, text); break;
    case Field::ReportSent: SetText(r.rstSent, text); break;
    case Field::ReportRcvd: SetText(r.rstRcvd, text); break;
    case Field::SerialRcvd: SetText(r.serialRcvd, text); break;
    case Field::Locator: SetText(r.locator, text); break;
  }
}

Step NextStep(Field field, bool callEmpty, uint8_t code) {
  using namespace exitcode;
  switch (field) {
    case Field::Call:
      switch (code) {
        case Enter: return Edit(Field::ReportSent);
        case Tab: return Edit(Field::ReportRcvd);
        case Space: return Edit(callEmpty ? Field::Locator : Field::SerialRcvd);
        case Quit: return QuitThen(Top());
        default: return Top();
      }
    case Field::ReportSent:
      switch (code) {
        case Enter: return Complete(Field::ReportRcvd);
        case Tab:
        case Wiped: return Top();
        case Quit: return QuitThen(Edit(field));
        default: return Edit(field);
      }
    case Field::ReportRcvd:
      switch (code) {
        case Enter: return Complete(Field::SerialRcvd);
        case Tab: return Edit(Field::ReportSent);
        case Wiped: return Top();
        case Quit: return QuitThen(Edit(field));
        case Redraw:
        case CwKeys: return Edit(field);
        default: return Edit(Field::SerialRcvd);
      }
    case Field::SerialRcvd:
      switch (code) {
        case Enter: return Complete(Field::Locator);
        case Tab: return Edit(Field::ReportRcvd);
        case Space: return Edit(Field::Locator);
        case Wiped: return Top();
        case Quit: return QuitThen(Edit(field));
        default: return Edit(field);
      }
    case Field::Locator:
      switch (code) {
        case Enter: return {StepKind::Log, Field::Locator, false};
        case Tab: return Edit(Field::SerialRcvd);
        case Space:
        case Wiped: return Top();
        case NextLocator: return {StepKind::NextDbLocator, Field::Locator, false};
        case Quit: return QuitThen(Edit(field));
        default: return Edit(field);
      }
  }
  return Top();
}

void ShowEntryLine() {
  QsoRecord& r = Current();
  if (IsNewQso()) {
    SetText(r.mode, ModeLabel(qsoTable.modeIndex));
    std::string_view report = entry.aurora ? AuroraReport(qsoTable.modeIndex) : DefaultReport(qsoTable.modeIndex);
    SetText(r.rstSent, report);
    SetText(r.rstRcvd, report);
  }
  OpenLogWindow();
  DrawQsoLine(logWindow.entryRow, r);
}

bool WantsDuplicateReply(uint8_t code) {
  return code == exitcode::Enter || code == exitcode::Tab || code == exitcode::Space;
}
bool WantsLocatorProposal(uint8_t code) { return code != exitcode::CheckCall; }

bool CallCheck(uint8_t code, std::optional<CompleteResult>* completed) {
  QsoRecord& r = Current();
  bool command = RunCallFieldCommand(Text(r.call));
  OpenLogWindow();
  WriteOnLine(column::Mode, Text(Current().mode));
  if (command) {
    SetText(Current().call, "");
    return false;
  }
  if (IsNewQso()) {
    SetText(r.mode, ModeLabel(qsoTable.modeIndex));
    if (code == exitcode::Enter && IsComplete(r)) {
      // The call editor cleared DupeFlag when it started, so a duplicate
      // logged straight from the call field would score its full distance.
      entry.dupeFlag = DuplicateCheck(Text(r.call), WantsDuplicateReply(code));
      *completed = CompleteQso();
      return true;
    }
  }
  entry.dupeFlag = DuplicateCheck(Text(r.call), WantsDuplicateReply(code));
  OfferDatabaseLocators(Text(r.call), entry.dupeFlag, WantsLocatorProposal(code));
  std::string locator = Text(r.locator);
  WriteOnLine(column::Locator, locator.empty() ? std::string(6, ' ') : locator);
  if (entry.dupeFlag) {
    r.points = 0;
    WriteOnLine(column::Points, PointsText(0));
  }
  return true;
}

CompleteResult CompleteQso() {
  QsoRecord& r = Current();
  bool isNew = IsNewQso();
  SetText(r.number, NumberText(qsoTable.currentNumber));
  if (std::optional<int16_t> points = QsoPoints(Text(r.locator), entry.dupeFlag)) {
    r.points = *points;
    WriteOnLine(column::Points, PointsText(r.points));
  }
  // A QSO tried again after a failed store keeps the time it was made.
  if (isNew && logFileState.failedStore != qsoTable.currentNumber) StampNow(r);
  if (IsEmpty(r.call)) return CompleteResult::NotStored;
  if (IsEmpty(r.serialRcvd)) return CompleteResult::NeedSerial;
  if (isNew && !HasRoomForQso()) {
    // Not logged: no time stamp or score may make the line look logged.
    SetText(r.date, "");
    SetText(r.time, "");
    r.points = 0;
    entry.tableFull = true;
    return CompleteResult::TableFull;
  }
  entry.tableFull = false;
  // Stored before anything is counted: a failed store leaves the QSO on
  // the line and the statistics as they were.
  if (std::optional<std::string> failure = TryStoreRecord(qsoTable.currentNumber)) {
    if (isNew) logFileState.failedStore = qsoTable.currentNumber;
    storeFailure = *failure;
    return CompleteResult::StoreFailed;
  }
  if (logFileState.failedStore == qsoTable.currentNumber) logFileState.failedStore = 0;
  PublishStoredQso(qsoTable.currentNumber);
  WriteOnLine(column::Mode, Text(r.mode));
  WriteOnLine(column::Points, PointsText(r.points));
  WriteOnLine(column::Time, Text(r.time));
  LearnLoggedQso(Text(r.call), Text(r.locator), contest.bandIndex);
  if (isNew)
    AddQsoToStatistics(r);
  else
    RecountStatistics(qsoTable.currentNumber, entry.dupeFlag);
  OpenLogWindow();
  if (logWindow.entryRow == kLogRows) {
    cp::GotoXY(1, kLogRows);
    cp::WriteChar('\n');  // the window scrolls up by one line
  }
  if (entry.logWithF3) SendF3AfterLogging(Text(r.call), entry.callCorrected);
  ++qsoTable.currentNumber;
  if (qsoTable.currentNumber > qsoTable.newNumber) qsoTable.newNumber = qsoTable.currentNumber;
  DrawStatisticsPanel();
  logWindow.entryRow = logWindow.entryRow < kLogRows - 1 ? logWindow.entryRow + 1 : kLogRows;
  entry.numberText = NumberText(qsoTable.currentNumber);
  entry.exchangeSent = false;
  entry.callCorrected = false;
  entry.dupeFlag = false;
  entry.logWithF3 = false;
  return CompleteResult::Logged;
}

void EntryLoop() {
  bool top = true;
  Field field = Field::Call;
  for (;;) {
    if (top) {
      ShowEntryLine();
      field = Field::Call;
      top = false;
    }
    ExitCode code = EditOne(field);
    entry.exitCode = code;
    Outcome out = AfterEdit(field, code);
    Step step = out.step;
    std::optional<CompleteResult> result = out.completed;
    if (step.quitFirst) {
      if (QuitDialog()) entry.endRequested = true;
      // "No" blanks the call cells; when another field is edited next the
      // line is not drawn again, and the call is still in the record.
      if (!entry.endRequested && step.kind != StepKind::LineTop) {
        std::string call = Text(Current().call);
        call.resize(14, ' ');
        WriteOnLine(column::Call, call);
      }
    }
    // Saving and giving the terminal back are RunKorvant's.
    if (entry.endRequested) return;
    switch (step.kind) {
      case StepKind::Edit: field = step.field; break;
      case StepKind::LineTop: top = true; break;
      case StepKind::NextDbLocator:
        NextLookupLocator();
        field = Field::Locator;
        break;
      case StepKind::Complete:
        if (IsNewQso() && IsComplete(Current()))
          result = CompleteQso();
        else
          field = step.field;
        break;
      case StepKind::Log: result = CompleteQso(); break;
    }
    if (!result) continue;
    switch (*result) {
      case CompleteResult::Logged:
      case CompleteResult::NotStored: top = true; break;
      case CompleteResult::NeedSerial:
        top = false;
        field = Field::SerialRcvd;
        break;
      case CompleteResult::TableFull:
        ShowLogFull();
        top = false;
        break;
      case CompleteResult::StoreFailed:
        ShowProblems({storeFailure, "The QSO stays on the line: Enter logs it once the log can be written."});
        top = false;
        break;
    }
  }
}

}  // namespace korvant
