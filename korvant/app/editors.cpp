#include "korvant/app/editors.h"

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/bandlog.h"
#include "korvant/data/logfile.h"
#include "korvant/data/loglock.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/app/netlink.h"
#include "korvant/app/qrb.h"
#include "korvant/data/qso.h"
#include "korvant/app/radiolink.h"
#include "korvant/app/startup.h"
#include "korvant/data/statistics.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/data/version.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/app/cwbufferedit.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/sending.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/app/countrylist.h"
#include "korvant/app/help.h"
#include "korvant/app/notebookwindow.h"
#include "korvant/app/setupfile.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

EditorState editor;

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

enum class Kind : uint8_t { Call, Report, Serial, Locator };

// Extended keys by scan code, as the editors' tables name them.
constexpr uint16_t Ext(int scan) { return static_cast<uint16_t>(scan << 8); }
constexpr uint16_t kAltW = Ext(17), kAltE = Ext(18), kAltT = Ext(20), kAltI = Ext(23), kAltP = Ext(25);
constexpr uint16_t kAltS = Ext(31), kAltD = Ext(32), kAltF = Ext(33), kAltH = Ext(35), kAltK = Ext(37);
constexpr uint16_t kAltX = Ext(45), kAltC = Ext(46), kAltB = Ext(48), kAltN = Ext(49), kAltM = Ext(50);
constexpr uint16_t kAltF3 = Ext(106), kAltF4 = Ext(107), kAltF8 = Ext(111);
constexpr uint16_t kAlt1 = Ext(120), kAlt8 = Ext(127), kAlt0 = Ext(129);
constexpr uint16_t kAltR = Ext(19);  // the rotator
constexpr uint16_t kCtrlB = 2, kCtrlD = 4, kCtrlL = 12, kCtrlN = 14, kCtrlS = 19, kCtrlX = 24;

bool InRange(uint16_t code, uint16_t first, uint16_t last) { return code >= first && code <= last; }
bool IsFunctionKey(uint16_t code) { return InRange(code, key::F1, Ext(0x44)); }
bool IsShiftFunctionKey(uint16_t code) { return InRange(code, key::ShiftF1, Ext(0x5D)); }
bool IsWipeKey(uint16_t code) { return code == kAltW || code == kAltF8 || code == key::F11; }
bool IsNewQso() { return qsoTable.currentNumber == qsoTable.newNumber; }

bool Accepts(Kind kind, uint8_t ch) {
  bool digit = ch >= '0' && ch <= '9';
  switch (kind) {
    case Kind::Call: return digit || (ch >= 'A' && ch <= 'Z') || ch == '/' || ch == '-' || ch == 134;
    case Kind::Report: return digit || ch == 'A';
    case Kind::Serial: return digit;
    case Kind::Locator: return digit || (ch >= 'A' && ch <= 'X');
  }
  return false;
}

// The return rule: which exit codes end each editor.
bool Ends(Kind kind, ExitCode code) {
  switch (kind) {
    case Kind::Call: return code <= 3 || (code >= 5 && code <= 9) || code == exitcode::Quit;
    case Kind::Locator: return code <= 7 || code == 9 || code == 10 || code == exitcode::Quit;
    default: return code <= 7 || code == 9 || code == exitcode::Quit;
  }
}

struct FieldPlace {
  int column, row, maximum;
};

void ShowField(const FieldPlace& f, const std::string& text) {
  cp::SetTextAttr(kLogAttr);
  cp::GotoXY(f.column, f.row);
  std::string shown = text;
  if (static_cast<int>(shown.size()) < f.maximum) shown.append(static_cast<size_t>(f.maximum) - shown.size(), ' ');
  cp::WriteText(shown);
  cp::GotoXY(f.column + editor.cursorIndex - 1, f.row);
}

// The text typed so far goes into the record before a hot key looks at the
// log; afterwards the editor takes the record's text back (a wipe or a
// mode change may have changed it).
void Commit(const std::string& text) {
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    SetFieldText(Qso(editor.number), editor.field, text);
}
void Resync(std::string& text, const FieldPlace& f) {
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    text = FieldText(Qso(editor.number), editor.field);
  if (editor.cursorIndex > f.maximum + 1) editor.cursorIndex = f.maximum + 1;
}

// Text keys common to all four editors. Returns an exit code for Home in
// the editors that re-enter on it, else None; `handled` tells whether the
// key was a text key.
ExitCode TextKey(Kind kind, uint16_t code, std::string& text, int maximum, bool* handled) {
  *handled = true;
  int len = static_cast<int>(text.size());
  int& i = editor.cursorIndex;
  if (code == key::Left) {
    if (i > 1) --i;
  } else if (code == key::Right) {
    int limit = kind == Kind::Call ? len + 1 : maximum;
    if (i < limit) ++i;
  } else if (code == key::Home) {
    if (kind != Kind::Call) return exitcode::Redraw;
    i = 1;
  } else if (code == key::End) {
    i = len + 1;
  } else if (code == key::Del) {
    if (i <= len) text.erase(static_cast<size_t>(i - 1), 1);
    editor.textChanged = true;
    if (kind == Kind::Call) {
      ClearPendingInsert();
      entry.insertCapture = false;
    }
  } else if (code == key::Backspace) {
    if (len > 0) text.pop_back();
    i = static_cast<int>(text.size()) + 1;
    editor.textChanged = true;
    if (kind == Kind::Call) {
      DropLastPendingInsert();
      entry.insertCapture = false;
      if (entry.exchangeSent) entry.callCorrected = true;
    }
  } else if (code < 256 && Accepts(kind, static_cast<uint8_t>(code))) {
    uint8_t ch = static_cast<uint8_t>(code == '-' && kind == Kind::Call ? '/' : code);
    bool room = kind == Kind::Call ? len < maximum : i <= maximum;
    if (room) {
      if (!editor.insertMode && i <= len) text.erase(static_cast<size_t>(i - 1), 1);
      text.insert(static_cast<size_t>(i - 1), 1, static_cast<char>(ch));
      if (static_cast<int>(text.size()) > maximum) text.resize(static_cast<size_t>(maximum));
      ++i;
      editor.textChanged = true;
      if (kind == Kind::Locator) editor.locatorChanged = true;
      if (kind == Kind::Call) {
        if (entry.insertCapture) AddPendingInsert(static_cast<char>(ch));
        if (entry.exchangeSent) entry.callCorrected = true;
      }
    }
  } else {
    *handled = false;
  }
  return exitcode::None;
}

void ToggleInsertMode() {
  editor.insertMode = !editor.insertMode;
  ShowInsertModeCursor();
}

void SwitchNewQsoToCw() {
  if (IsNewQso() && qsoTable.modeIndex != kCw) ChangeMode(107);
}

void RunScreenSaverKey() {
  ticks.activityEnabled = false;
  console::RunScreenSaver(std::string("KORVANT ver ") + kVersion + "  op." + contest.ownCall);
  ticks.activityEnabled = true;
  OpenLogWindow();
}

// Band change from the call field: the old band's corrections are kept on
// disk first, since the table is rebuilt for the new band.
void ChangeBandKey(int band, std::string& text) {
  bool carryCall = IsNewQso();
  std::string call = text;
  StopSending();
  // Another station logging that band keeps it: nothing here is touched.
  if (std::optional<std::string> refusal = TakeNextLogLock(LogFileName(contest.baseName, band))) {
    ShowProblems({*refusal, "The band stays as it is."});
    return;
  }
  // Given up, nothing is lost: each QSO of the band was stored on its own.
  WriteOrAsk([] { return TrySaveLog(); }, "change the band without it");
  LoadResult loaded = ChangeBand(band);
  CountLoadedLog();
  OpenLogWindow();
  cp::ClearWindow();
  ShowLastLines();
  DrawStatisticsPanel();
  ShowLoadNotice(loaded);
  WarnIfBandTaken(band);
  OpenLogWindow();
  editor.number = qsoTable.currentNumber;
  if (carryCall) SetFieldText(Qso(editor.number), Field::Call, call);
  text = FieldText(Qso(editor.number), Field::Call);
}

// The moves of the log window, shared by all editors; false when the key is
// no move or the move did not apply.
bool MoveKey(uint16_t code) {
  bool moved = false;
  if (code == key::Up) {
    moved = qsoTable.currentNumber > 1 && LineUp();
  } else if (code == key::Down) {
    moved = qsoTable.currentNumber < qsoTable.newNumber && LineDown();
  } else if (code == key::PgUp) {
    moved = qsoTable.currentNumber > 1 && PageUp();
  } else if (code == key::PgDn) {
    moved = qsoTable.currentNumber < qsoTable.newNumber && PageDown();
  } else if (code == key::CtrlHome) {
    moved = qsoTable.currentNumber > 1 && ScrollToFirst();
  } else if (code == key::CtrlEnd) {
    moved = qsoTable.currentNumber < qsoTable.newNumber && ScrollToLast();
  } else {
    return false;
  }
  ShowInsertModeCursor();
  return moved;
}

ExitCode CallHotKey(uint16_t code, std::string& text) {
  switch (code) {
    case key::Enter: return exitcode::Enter;
    case key::Tab: return exitcode::Tab;
    case ' ': return exitcode::Space;
    case key::Esc:
      ClearPendingInsert();
      StopSending();
      entry.insertCapture = false;
      StopAntennaOnEsc();
      return exitcode::None;
    case kAltR: AimAntennaAtEntry(); return exitcode::None;
    case kCtrlB: CheckCallOnBands(text); return exitcode::None;
    case kCtrlD: SaveDefaultSetup(); return exitcode::None;
    case kCtrlS: SaveOperatorSetup(); return exitcode::None;
    case kCtrlL: LoadOperatorSetup(); return exitcode::None;
    case kCtrlN: SaveNotebook(); return exitcode::None;
    case kCtrlX: return DeleteLastRecord() ? exitcode::Redraw : exitcode::None;
    case '#':
    case '<': TogglePttByHand(); return exitcode::None;
    case key::Ins:
      entry.dupeFlag = DuplicateCheck(text, exitcode::Redraw);
      SwitchNewQsoToCw();
      SendFunctionKey(kInsKey);
      return exitcode::Redraw;
    case kAltF3:
    case kAltF4: ChangeMode(code >> 8); return exitcode::Paged;
    case kAltK: KeyboardSending(); return exitcode::CwKeys;
    case kAltP: return exitcode::CheckCall;
    case kAltB: return JumpToBegin() ? exitcode::Redraw : exitcode::None;
    case kAltE: return JumpToEnd() ? exitcode::Redraw : exitcode::None;
    case kAlt0: JumpToQso(); return exitcode::Redraw;
    case kAltS: SearchLog(); ShowInsertModeCursor(); return exitcode::Redraw;
    case kAltF:
      if (qsoTable.currentNumber >= qsoTable.newNumber) return exitcode::None;
      EditQsoTime();
      OpenLogWindow();
      return exitcode::Redraw;
    case kAltT: ClockDialog(); OpenLogWindow(); return exitcode::Redraw;
    case kAltD: SearchDatabase(); return exitcode::None;
    case kAltN: NotebookWindow(); return exitcode::Redraw;
    case kAltC: ShowWorkedCountries(); return exitcode::None;
    case kAltH: ShowHelp(); OpenLogWindow(); return exitcode::FunctionKey;
    case kAltM: RunScreenSaverKey(); return exitcode::None;
    case kAltI: ToggleInsertMode(); return exitcode::None;
    case kAltX: return exitcode::Quit;
    default: break;
  }
  if (IsFunctionKey(code)) {
    SwitchNewQsoToCw();
    SendFunctionKey((code >> 8) - 0x3B + 1);
    return exitcode::Redraw;
  }
  if (IsShiftFunctionKey(code)) {
    EditCwBuffer((code >> 8) - 0x54 + 1);
    OpenLogWindow();
    return exitcode::Redraw;
  }
  if (SpeedKey(code, true)) return exitcode::None;
  if (InRange(code, kAlt1, kAlt8)) {
    ChangeBandKey((code >> 8) - 120 + 1, text);
    return exitcode::CheckCall;
  }
  if (IsWipeKey(code)) {
    WipeQso(qsoTable.currentNumber);
    return exitcode::Wiped;
  }
  if (MoveKey(code)) return code == key::PgUp || code == key::PgDn ? exitcode::Paged : exitcode::Redraw;
  return exitcode::None;
}

// The report, serial and locator editors' hot keys.
ExitCode FieldHotKey(Kind kind, uint16_t code) {
  switch (code) {
    case key::Enter: return exitcode::Enter;
    case key::Tab: return exitcode::Tab;
    case ' ': return exitcode::Space;
    case key::Esc:
      StopSending();
      StopAntennaOnEsc();
      return exitcode::None;
    case kAltR: AimAntennaAtEntry(); return exitcode::None;
    case kCtrlB: CheckCallOnBands(Text(Qso(qsoTable.currentNumber).call)); return exitcode::None;
    case '#':
    case '<': TogglePttByHand(); return exitcode::None;
    case kAltI: ToggleInsertMode(); return exitcode::None;
    case kAltK: KeyboardSending(); return exitcode::CwKeys;
    case kAltX: return exitcode::Quit;
    case kAltN: NotebookWindow(); return exitcode::Redraw;
    case key::Ins: SendFunctionKey(kInsKey); return exitcode::FunctionKey;
    case '+':
      if (kind != Kind::Locator) return exitcode::None;
      console::WaitMilliseconds(50);
      entry.logWithF3 = true;
      return exitcode::Enter;
    default: break;
  }
  if (IsFunctionKey(code)) {
    SendFunctionKey((code >> 8) - 0x3B + 1);
    return exitcode::FunctionKey;
  }
  if (SpeedKey(code, true)) return exitcode::CwKeys;
  if (IsWipeKey(code)) {
    if (!IsNewQso()) return exitcode::None;
    WipeQso(qsoTable.currentNumber);
    return exitcode::Wiped;
  }
  if (kind == Kind::Locator && code == key::Down && IsNewQso()) {
    editor.proposalHandled = false;  // the next proposal is a fresh one
    return exitcode::NextLocator;
  }
  // The moves end every one of these editors with 3, so the field is
  // entered again on the QSO that is now on the entry line.
  if (MoveKey(code)) return exitcode::Redraw;
  return exitcode::None;
}

// The locator field holds the database's proposal, not yet typed over or
// edited: the first character typed replaces it, as in a line input (the
// field is full with the cursor behind it, so the character would else be
// dropped and the proposal logged).
bool HoldsProposal(Kind kind, const std::string& text) {
  if (kind != Kind::Locator || editor.proposalHandled || text.empty() || !IsNewQso()) return false;
  return text == ProposedLocatorFor(Text(Qso(qsoTable.currentNumber).call));
}

// Home and End change nothing in a full field with the cursor behind it
// (Home only enters the field again): they leave the proposal as it was.
bool IsEditingKey(uint16_t code) {
  return code == key::Left || code == key::Right || code == key::Del || code == key::Backspace;
}

ExitCode RunEditor(Kind kind, int column, int row, int maximum, std::string& text) {
  FieldPlace f{column, row, maximum};
  if (kind == Kind::Call) {
    if (!entry.editorsEnabled) return exitcode::None;
    entry.dupeFlag = false;
    editor.proposalHandled = false;
  }
  ExitCode result = exitcode::None;
  if (kind == Kind::Report)
    editor.cursorIndex = 2;
  else if (kind == Kind::Serial || text.empty())
    editor.cursorIndex = 1;
  else
    editor.cursorIndex = static_cast<int>(text.size()) + 1;
  ShowInsertModeCursor();
  ShowField(f, text);
  for (;;) {
    editor.typed = text;
    editor.waitingForKey = true;
    ShareWithKeyer();
    uint16_t code = ReadEntryKey(kind == Kind::Call && text.empty() && IsNewQso());
    editor.waitingForKey = false;
    if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
    if (HoldsProposal(kind, text)) {
      bool typed = code < 256 && Accepts(kind, static_cast<uint8_t>(code));
      if (typed) {
        text.clear();
        editor.cursorIndex = 1;
      }
      if (typed || IsEditingKey(code)) editor.proposalHandled = true;
    }
    bool textKey = false;
    result = TextKey(kind, code, text, maximum, &textKey);
    if (!textKey) {
      Commit(text);
      result = kind == Kind::Call ? CallHotKey(code, text) : FieldHotKey(kind, code);
      Resync(text, f);
      OpenLogWindow();
    }
    if (editor.textChanged) {
      if (kind == Kind::Call) InstantCallCheck(text);
      if (kind == Kind::Locator) InstantLocatorCheck(text);
      editor.textChanged = false;
    }
    if (kind == Kind::Locator && editor.locatorChanged && text.size() == 6) {
      ShowQrbStatus(text);
      editor.locatorChanged = false;
    }
    if (result != exitcode::None && Ends(kind, result)) break;
    if (editor.cursorIndex > static_cast<int>(text.size()) + 1 && kind == Kind::Call)
      editor.cursorIndex = static_cast<int>(text.size()) + 1;
    ShowField(f, text);
  }
  return result;
}

void BlankCells(int column, int count) {
  cp::GotoXY(column, LogWindow.entryRow);
  cp::WriteText(std::string(static_cast<size_t>(count), ' '));
}

}  // namespace

ExitCode EditCall(int column, int row, int maximum, std::string& text) {
  return RunEditor(Kind::Call, column, row, maximum, text);
}
ExitCode EditReport(int column, int row, int maximum, std::string& text) {
  return RunEditor(Kind::Report, column, row, maximum, text);
}
ExitCode EditSerial(int column, int row, int maximum, std::string& text) {
  return RunEditor(Kind::Serial, column, row, maximum, text);
}
ExitCode EditLocator(int column, int row, int maximum, std::string& text) {
  return RunEditor(Kind::Locator, column, row, maximum, text);
}

void CommitTypedField() {
  if (!editor.waitingForKey) return;
  editor.waitingForKey = false;
  std::string text = editor.field == Field::SerialRcvd ? PadSerial(editor.typed) : editor.typed;
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    SetFieldText(Qso(editor.number), editor.field, text);
}

void ShowInsertModeCursor() {
  if (editor.insertMode)
    console::SetCursorBlock();
  else
    console::SetCursorBottom();
}

void WipeQso(int number) {
  ClearPendingInsert();
  QsoRecord& r = Qso(number);
  cp::SetTextAttr(kLogAttr);
  if (number == qsoTable.newNumber) {
    SetText(r.date, "");
    SetText(r.time, "");
    SetText(r.call, "");
    SetText(r.serialRcvd, "");
    SetText(r.locator, "");
    r.points = 0;
    SetText(r.rstSent, DefaultReport(qsoTable.modeIndex));
    SetText(r.rstRcvd, DefaultReport(qsoTable.modeIndex));
    BlankCells(column::Time, 4);
    BlankCells(column::SerialRcvd, 4);
    BlankCells(column::Locator, 6);
  } else {
    MarkWiped(r);
    cp::GotoXY(column::Locator, LogWindow.entryRow);
    cp::WriteText(WipeMarker);
    cp::GotoXY(column::Points, LogWindow.entryRow);
    cp::WriteText("    0");
  }
}

void ChangeMode(int keyCode) {
  int m = keyCode - 105;
  if (m != kSsb && m != kCw) return;
  if (IsNewQso()) {
    qsoTable.modeIndex = m;
    SetKeyingMode(m);
    QsoRecord& r = Qso(qsoTable.currentNumber);
    std::string_view report = entry.aurora ? AuroraReport(m) : DefaultReport(m);
    SetText(r.rstSent, report);
    SetText(r.rstRcvd, report);
    DrawStatisticsPanel();
  } else {
    QsoRecord& r = Qso(qsoTable.currentNumber);
    SetText(r.mode, ModeLabel(m));
    SetText(r.rstSent, DefaultReport(m));
    SetText(r.rstRcvd, DefaultReport(m));
  }
}

void CheckCallOnBands(const std::string& call) {
  console::WindowState saved;
  console::SaveWindowState(saved);
  cp::SetWindow(1, 19, 61, 25);
  std::string wanted = console::CallKey(call);
  for (int b = 1; b <= kBandCount; ++b) {
    int x = 4 + 7 * (b - 1);
    // A band's log that cannot be read (a directory, no permission) is shown
    // as one that is missing; the look goes on over the other bands.
    std::string failure;
    std::optional<LogContents> log = TryReadLogFile(LogFileName(contest.baseName, b), failure);
    if (!log) {
      console::PutText(x, 6, std::string(5, '\xDB'), 0x17);
      continue;
    }
    for (const QsoRecord& r : log->records) {
      if (console::CallKey(Text(r.call)) == wanted) {
        console::PutText(x, 6, " --- ", 0x1F);
        break;
      }
    }
  }
  MarkOtherStationsBands(call);
  OpenLogWindow();
  cp::GotoXY(saved.cursorX, saved.cursorY);
}

}  // namespace korvant
