/*
 * Runs the four field editors of the entry line and the actions behind their hot keys. RunEditor
 * is the common loop: a text key changes the text through TextKey, while another key first has the
 * text committed to the record, then runs the action of its table row, after which the record's
 * text is taken back. The action's exit code ends the editor only if Ends lists it for that kind
 * of field. The shared state `editor` names the record and field being edited and keeps a copy of
 * the typed text, so that a mode or band change arriving from outside the loop can save it first.
 */
#include "korvant/app/editors.h"

#include <cstring>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/filefaults.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/logfile.h"
#include "korvant/state/contest.h"
#include "korvant/state/loglock.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/app/netlink.h"
#include "korvant/app/qrb.h"
#include "korvant/data/qso.h"
#include "korvant/app/radiolink.h"
#include "korvant/app/startup.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/data/version.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/app/cwbufferedit.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/sending.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/engine/voice/voice.h"
#include "korvant/app/countrylist.h"
#include "korvant/app/help.h"
#include "korvant/app/notebookwindow.h"
#include "korvant/app/setupfile.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

// One state serves all four editors. The loop does not reset insertMode, so the write mode chosen
// in one field holds in the next.
EditorState editor;
void ResetEditorState() { editor = EditorState{}; }

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

using Kind = EditorKind;

// The record at newNumber is the QSO still being entered; the lower numbers are the QSOs already
// in the log.
bool IsNewQso() { return qsoTable.currentNumber == qsoTable.newNumber; }

// Expects capitals, since RunEditor folds letters before asking. It judges the character alone and
// not its place in the field, so a locator may begin with a digit as far as this test goes.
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
  // FunctionKey (4) does not end the call field but ends the others, Paged (8) ends only the call
  // field, and NextLocator (10) only the locator. None (255) ends no editor. An action that
  // returns a code not listed for its field simply lets the editing go on.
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
  // The blanks overwrite what a longer text left on the screen, for example after Backspace.
  if (static_cast<int>(shown.size()) < f.maximum) shown.append(static_cast<size_t>(f.maximum) - shown.size(), ' ');
  cp::WriteText(shown);
  cp::GotoXY(f.column + editor.cursorIndex - 1, f.row);
}

// The text typed so far goes into the record before a hot key looks at the
// log; afterwards the editor takes the record's text back (a wipe or a
// mode change may have changed it).
void Commit(const std::string& text) {
  // Numbers outside the table are ignored. The slot at capacity + 1 is still allowed.
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    SetFieldText(Qso(editor.number), editor.field, text);
}
void Resync(std::string& text, const FieldPlace& f) {
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    text = FieldText(Qso(editor.number), editor.field);
  // The cursor may stand one place behind the last cell, so a field of 6 allows index 7.
  if (editor.cursorIndex > f.maximum + 1) editor.cursorIndex = f.maximum + 1;
}

// Text keys common to all four editors (IsTextKey). Returns an exit code
// for Home in the editors that re-enter on it, else None.
ExitCode TextKey(Kind kind, uint16_t code, std::string& text, int maximum) {
  int len = static_cast<int>(text.size());
  // The index is 1-based and a reference: moving i moves the editor's cursor directly. Index len +
  // 1 is the place behind the text.
  int& i = editor.cursorIndex;
  if (code == key::Left) {
    if (i > 1) --i;
  } else if (code == key::Right) {
    int limit = kind == Kind::Call ? len + 1 : maximum;
    if (i < limit) ++i;
  } else if (code == key::Home) {
    // Redraw ends these editors. When the field is entered again, RunEditor puts the cursor on the
    // starting place of that kind of field.
    if (kind != Kind::Call) return exitcode::Redraw;
    i = 1;
  } else if (code == key::End) {
    i = len + 1;
  } else if (code == key::Del) {
    if (i <= len) text.erase(static_cast<size_t>(i - 1), 1);
    editor.textChanged = true;
    if (kind == Kind::Call) {
      // Del can take a character out of the middle of the call, so the whole pending insert is
      // dropped. Backspace takes the last character and so drops only the last pending one.
      ClearPendingInsert();
      entry.insertCapture = false;
    }
  } else if (code == key::Backspace) {
    // Backspace removes the last character wherever the cursor stands and then puts the cursor
    // behind the text: "OK1AB" with the cursor on 2 becomes "OK1A" with the cursor on 5.
    if (len > 0) text.pop_back();
    i = static_cast<int>(text.size()) + 1;
    editor.textChanged = true;
    if (kind == Kind::Call) {
      DropLastPendingInsert();
      entry.insertCapture = false;
      // Once the exchange has been sent, a further change of the call is noted as a correction.
      if (entry.exchangeSent) entry.callCorrected = true;
    }
  } else if (code < 256 && Accepts(kind, static_cast<uint8_t>(code))) {
    // A dash typed in the call field is stored as a slash, so "OK1AB-P" becomes "OK1AB/P".
    uint8_t ch = static_cast<uint8_t>(code == '-' && kind == Kind::Call ? '/' : code);
    // The call is full when its length reaches the maximum, in overwrite mode too. The other
    // fields go by the cursor: a full report can still be typed over until the cursor has passed
    // its last cell.
    bool room = kind == Kind::Call ? len < maximum : i <= maximum;
    if (room) {
      // Overwriting is an erase followed by the same insert. In insert mode the rest moves right
      // and whatever passes the maximum is cut: with a maximum of 3, a 5 typed on the second place
      // of "599" gives "5599" and then "559".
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
  }
  return exitcode::None;
}

void ToggleInsertMode() {
  editor.insertMode = !editor.insertMode;
  ShowInsertModeCursor();
}

void SwitchNewQsoToCw() {
  // A logged QSO keeps its mode when a CW buffer is sent from its line. For the new one ChangeMode
  // also puts both reports back to those of CW.
  if (IsNewQso() && qsoTable.modeIndex != kCw) ChangeMode(Mode::Cw);
}

// In SSB a function key with a voice file plays it (one whose file is bad
// says so and sends nothing); true when the key is done with.
bool VoiceKey(int key) {
  // False, outside SSB or without a voice file, tells the caller to send the CW buffer instead. A
  // file that failed returns true, so no CW goes out in its place.
  if (qsoTable.modeIndex != kSsb) return false;
  VoiceResult r = PlayVoiceKey(key);
  if (r.start == VoiceStart::Failed) SayOnMessageLine(r.message);
  return r.start != VoiceStart::NoFile;
}

// Shift-F1..F10 in SSB with a voice input: records the key's message.
bool RecordKey(int key) {
  std::string message;
  // The mode is tested first, so no recording is started outside SSB. In the call field a false
  // result opens the CW buffer editor instead.
  if (qsoTable.modeIndex != kSsb || !StartVoiceRecording(key, message)) return false;
  SayOnMessageLine(message);
  return true;
}

void RunScreenSaverKey() {
  // Activity counting is off for as long as the screen saver runs and has to be switched on again
  // on the way out.
  SetActivityCounting(false);
  console::RunScreenSaver(std::string("KORVANT ver ") + kVersion + "  op." + contest.ownCall);
  SetActivityCounting(true);
  OpenLogWindow();
}

// The moves of the log window, shared by all editors; false when the key is
// no move or the move did not apply.
bool MoveKey(uint16_t code) {
  // Each test on currentNumber comes before the move it guards, so at either end of the log the
  // move function is not called at all and the key counts as not applied.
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
  // The cursor shape is set again even when the move did not apply; a key that is no move has
  // returned before this.
  ShowInsertModeCursor();
  return moved;
}

// What the hot keys of the call field do. Each returns the editor's exit
// code; None keeps the editor going.
namespace callkeys {

// Serves the keys that merely leave the field: the argument in the table row is itself the exit
// code.
ExitCode Exit(EditorKeyContext&, int code) { return static_cast<ExitCode>(code); }

ExitCode Esc(EditorKeyContext&, int) {
  // Esc stops what is being sent and drops the characters waiting to be inserted, but it returns
  // None: the field is not left and the typed call stays.
  ClearPendingInsert();
  StopSending();
  StopVoiceKeyer();
  entry.insertCapture = false;
  StopAntennaOnEsc();
  return exitcode::None;
}
ExitCode AimAntenna(EditorKeyContext&, int) {
  AimAntennaAtEntry();
  return exitcode::None;
}
ExitCode CheckBands(EditorKeyContext& c, int) {
  CheckCallOnBands(c.text);
  return exitcode::None;
}
ExitCode SaveDefault(EditorKeyContext&, int) {
  SaveDefaultSetup();
  return exitcode::None;
}
ExitCode SaveOperator(EditorKeyContext&, int) {
  SaveOperatorSetup();
  return exitcode::None;
}
ExitCode LoadOperator(EditorKeyContext&, int) {
  LoadOperatorSetup();
  return exitcode::None;
}
ExitCode SaveNotes(EditorKeyContext&, int) {
  SaveNotebook();
  return exitcode::None;
}
// Redraw whenever DeleteLastRecord returned true, even if the operator answered no; None when the
// database mode does not allow deleting.
ExitCode DeleteDbRecord(EditorKeyContext&, int) { return DeleteLastRecord() ? exitcode::Redraw : exitcode::None; }
ExitCode Ptt(EditorKeyContext&, int) {
  TogglePttByHand();
  return exitcode::None;
}
ExitCode Ins(EditorKeyContext& c, int) {
  // The call is not left: no duplicate reply, INS sends F9 for a dupe itself.
  entry.dupeFlag = DuplicateCheck(c.text, false);
  // The duplicate flag has to be fresh before kInsKey is sent. There is no voice branch here: Ins
  // puts a new QSO into CW even when the station is in SSB.
  SwitchNewQsoToCw();
  SendFunctionKey(kInsKey);
  return exitcode::Redraw;
}
ExitCode SetMode(EditorKeyContext&, int mode) {
  ChangeMode(static_cast<Mode>(mode));
  // Paged serves here as a code that ends the call editor, though no page was turned.
  return exitcode::Paged;
}
ExitCode Keyboard(EditorKeyContext&, int) {
  KeyboardSending();
  return exitcode::CwKeys;
}
ExitCode Begin(EditorKeyContext&, int) { return JumpToBegin() ? exitcode::Redraw : exitcode::None; }
ExitCode End(EditorKeyContext&, int) { return JumpToEnd() ? exitcode::Redraw : exitcode::None; }
ExitCode Jump(EditorKeyContext&, int) {
  JumpToQso();
  return exitcode::Redraw;
}
ExitCode Search(EditorKeyContext&, int) {
  SearchLog();
  ShowInsertModeCursor();
  return exitcode::Redraw;
}
ExitCode QsoTime(EditorKeyContext&, int) {
  // The new QSO is refused: its time is edited only once it is in the log.
  if (qsoTable.currentNumber >= qsoTable.newNumber) return exitcode::None;
  const int number = qsoTable.currentNumber;
  // A copy, not a reference: it is compared byte by byte after the dialog, so that an unchanged
  // record is neither stored nor published again.
  const QsoRecord before = Qso(number);
  EditQsoTime();
  // Stored at once like any completed change, so that the other stations
  // mirror what the log holds.
  if (std::memcmp(&before, &Qso(number), sizeof(QsoRecord)) != 0 && !TryStoreRecord(number))
    PublishStoredQso(number);
  OpenLogWindow();
  return exitcode::Redraw;
}
ExitCode Clock(EditorKeyContext&, int) {
  ClockDialog();
  OpenLogWindow();
  return exitcode::Redraw;
}
ExitCode Database(EditorKeyContext&, int) {
  SearchDatabase();
  return exitcode::None;
}
ExitCode Notebook(EditorKeyContext&, int) {
  NotebookWindow();
  return exitcode::Redraw;
}
ExitCode Countries(EditorKeyContext&, int) {
  ShowWorkedCountries();
  return exitcode::None;
}
ExitCode Help(EditorKeyContext&, int) {
  ShowHelp();
  OpenLogWindow();
  // FunctionKey is not among the codes that end the call editor, so after the help the operator
  // goes on typing in the same call.
  return exitcode::FunctionKey;
}
ExitCode ScreenSaver(EditorKeyContext&, int) {
  RunScreenSaverKey();
  return exitcode::None;
}
ExitCode Insert(EditorKeyContext&, int) {
  ToggleInsertMode();
  return exitcode::None;
}
ExitCode Send(EditorKeyContext&, int buffer) {
  // The voice file comes first. Only when the key is not done with by voice does a new QSO change
  // to CW and the buffer of the same number go out.
  if (VoiceKey(buffer)) return exitcode::None;
  SwitchNewQsoToCw();
  SendFunctionKey(buffer);
  return exitcode::Redraw;
}
ExitCode EditBuffer(EditorKeyContext&, int buffer) {
  // In SSB the key records when a recording can be started; otherwise the CW message of that
  // number is edited.
  if (RecordKey(buffer)) return exitcode::None;
  EditCwBuffer(buffer);
  OpenLogWindow();
  return exitcode::Redraw;
}
ExitCode Speed(EditorKeyContext& c, int) {
  // All eight speed and ratio keys share this action; the key code in the context tells SpeedKey
  // which one was pressed.
  SpeedKey(c.code, true);
  return exitcode::None;
}
ExitCode Band(EditorKeyContext&, int band) {
  // The exit code is the same when ChangeBand is refused and the old band stays, so the code alone
  // does not prove a change.
  ChangeBand(band);
  return exitcode::CheckCall;
}
ExitCode Wipe(EditorKeyContext&, int) {
  // From the call field a logged QSO can be wiped too. WipeQso empties the new one but only marks
  // a logged one.
  WipeQso(qsoTable.currentNumber);
  return exitcode::Wiped;
}
ExitCode Move(EditorKeyContext& c, int paged) {
  // A move that did not apply leaves the operator in the field. The row's argument, 1 for the page
  // keys, selects the exit code.
  if (!MoveKey(c.code)) return exitcode::None;
  return paged ? exitcode::Paged : exitcode::Redraw;
}

}  // namespace callkeys

// The report, serial and locator fields' hot keys.
namespace fieldkeys {

using callkeys::AimAntenna;
using callkeys::Exit;
using callkeys::Insert;
using callkeys::Keyboard;
using callkeys::Notebook;
using callkeys::Ptt;

ExitCode Esc(EditorKeyContext&, int) {
  StopSending();
  StopVoiceKeyer();
  StopAntennaOnEsc();
  return exitcode::None;
}
ExitCode CheckBands(EditorKeyContext&, int) {
  // The text being edited here is not the call, so the call comes from the record on the entry
  // line.
  CheckCallOnBands(Text(Qso(qsoTable.currentNumber).call));
  return exitcode::None;
}
ExitCode Send(EditorKeyContext&, int buffer) {
  // Ins skips the voice files and goes straight to SendFunctionKey. Unlike the call field's Send,
  // this one does not change the mode of a new QSO.
  if (buffer != kInsKey && VoiceKey(buffer)) return exitcode::None;
  SendFunctionKey(buffer);
  return exitcode::FunctionKey;
}
ExitCode Record(EditorKeyContext&, int buffer) {
  // The result is dropped on purpose of the key: from these fields Shift-F1 to F10 only record,
  // and the CW messages are edited from the call field.
  RecordKey(buffer);
  return exitcode::None;
}
ExitCode LogAndSendF3(EditorKeyContext& c, int) {
  // In the report and serial fields the plus does nothing. In the locator field it leaves like
  // Enter, with logWithF3 set for the code that takes the exit code.
  if (c.kind != EditorKind::Locator) return exitcode::None;
  console::WaitMilliseconds(50);
  entry.logWithF3 = true;
  return exitcode::Enter;
}
ExitCode Speed(EditorKeyContext& c, int) {
  SpeedKey(c.code, true);
  // CwKeys ends these editors, whereas the same keys in the call field return None and leave it
  // open.
  return exitcode::CwKeys;
}
ExitCode Wipe(EditorKeyContext&, int) {
  // A logged QSO cannot be wiped from these fields, only from the call field.
  if (!IsNewQso()) return exitcode::None;
  WipeQso(qsoTable.currentNumber);
  return exitcode::Wiped;
}
// The moves end every one of these editors with 3, so the field is entered
// again on the QSO that is now on the entry line.
ExitCode Move(EditorKeyContext& c, int) { return MoveKey(c.code) ? exitcode::Redraw : exitcode::None; }
ExitCode Down(EditorKeyContext& c, int) {
  // On the new QSO's locator Down asks for the next proposal and does not move. There is no line
  // below the new QSO, so no move is lost by this.
  if (c.kind == EditorKind::Locator && IsNewQso()) {
    editor.proposalHandled = false;  // the next proposal is a fresh one
    return exitcode::NextLocator;
  }
  return Move(c, 0);
}

}  // namespace fieldkeys

namespace hk = hotkey;
// A table row carries a plain int as its argument; SetMode casts it back to Mode.
constexpr int kSsbMode = static_cast<int>(Mode::Ssb), kCwMode = static_cast<int>(Mode::Cw);

// Each row joins a key code with its name, its description, the action and, where needed, the
// action's argument. Text keys are tried before this table, so a plain character such as '#' can
// have a row only because Accepts refuses it in the call field. A new row for an accepted
// character would not be reached.
constexpr EditorKey kCallKeys[] = {
    {hk::Enter, {"Enter", "next field"}, callkeys::Exit, exitcode::Enter},
    {hk::Tab, {"Tab", "back to the previous field"}, callkeys::Exit, exitcode::Tab},
    {hk::Space, {"Space", "cursor jump from CALL <-> NRR and back again"}, callkeys::Exit, exitcode::Space},
    {hk::Esc, {"Esc", "stop sending CW; stop a turning antenna"}, callkeys::Esc},
    {hk::AltR, {"Alt-R", "turn the antenna to the locator on the entry line"}, callkeys::AimAntenna},
    {hk::CtrlB, {"Ctrl-B", "check call on bands (multi-band operation)"}, callkeys::CheckBands},
    {hk::CtrlD, {"Ctrl-D", "save default setup (start setup)"}, callkeys::SaveDefault},
    {hk::CtrlS, {"Ctrl-S", "save operator related setup"}, callkeys::SaveOperator},
    {hk::CtrlL, {"Ctrl-L", "load operator related setup"}, callkeys::LoadOperator},
    {hk::CtrlN, {"Ctrl-N", "save notes to file"}, callkeys::SaveNotes},
    {hk::CtrlX, {"Ctrl-X", "delete last DBase record"}, callkeys::DeleteDbRecord},
    {'#', {"#", "PTT function on SSB (disables the CapsLock key)"}, callkeys::Ptt},
    {'<', {"<", "PTT function on SSB (disables the CapsLock key)"}, callkeys::Ptt},
    {hk::Ins, {"Ins", "send CW buffer F10 (F9 for a dupe)"}, callkeys::Ins},
    {hk::AltF3, {"Alt-F3", "mode change SSB"}, callkeys::SetMode, kSsbMode},
    {hk::AltF4, {"Alt-F4", "mode change CW"}, callkeys::SetMode, kCwMode},
    {hk::AltK, {"Alt-K", "CW from KEYBOARD ON / OFF"}, callkeys::Keyboard},
    {hk::AltP, {"Alt-P", "partial call check"}, callkeys::Exit, exitcode::CheckCall},
    {hk::AltB, {"Alt-B", "jump to BEGINING of the log"}, callkeys::Begin},
    {hk::AltE, {"Alt-E", "jump to END of the log"}, callkeys::End},
    {hk::Alt0, {"Alt-0", "jump to #QSO"}, callkeys::Jump},
    {hk::AltS, {"Alt-S", "search CALL and LOC field in the log"}, callkeys::Search},
    {hk::AltF, {"Alt-F", "DATE and TIME edit"}, callkeys::QsoTime},
    {hk::AltT, {"Alt-T", "set sys TIME /DATE"}, callkeys::Clock},
    {hk::AltD, {"Alt-D", "search DBase(if AUTOUPDATE or ON)"}, callkeys::Database},
    {hk::AltN, {"Alt-N", "notebook, (Ctr-Ent = copy record to log)"}, callkeys::Notebook},
    {hk::AltC, {"Alt-C", "show country WKD"}, callkeys::Countries},
    {hk::AltH, {"Alt-H", "help"}, callkeys::Help},
    {hk::AltM, {"Alt-M", "scren save"}, callkeys::ScreenSaver},
    {hk::AltI, {"Alt-I", "write mode (INSERT/OVERWRITE)"}, callkeys::Insert},
    {hk::AltX, {"Alt-X", "save log and quit"}, callkeys::Exit, exitcode::Quit},
    {hk::F1, {"F1", "send CW buffer F1 (SSB: play F1.WAV)"}, callkeys::Send, 1},
    {hk::F2, {"F2", "send CW buffer F2 (SSB: play F2.WAV)"}, callkeys::Send, 2},
    {hk::F3, {"F3", "send CW buffer F3 (SSB: play F3.WAV)"}, callkeys::Send, 3},
    {hk::F4, {"F4", "send CW buffer F4 (SSB: play F4.WAV)"}, callkeys::Send, 4},
    {hk::F5, {"F5", "send CW buffer F5 (SSB: play F5.WAV)"}, callkeys::Send, 5},
    {hk::F6, {"F6", "send CW buffer F6 (SSB: play F6.WAV)"}, callkeys::Send, 6},
    {hk::F7, {"F7", "send CW buffer F7 (SSB: play F7.WAV)"}, callkeys::Send, 7},
    {hk::F8, {"F8", "send CW buffer F8 (SSB: play F8.WAV)"}, callkeys::Send, 8},
    {hk::F9, {"F9", "send CW buffer F9 (SSB: play F9.WAV)"}, callkeys::Send, 9},
    {hk::F10, {"F10", "send CW buffer F10 (SSB: play F10.WAV)"}, callkeys::Send, 10},
    {hk::ShiftF1, {"Shift-F1", "set CW buffer F1 (SSB: record F1.WAV)"}, callkeys::EditBuffer, 1},
    {hk::ShiftF2, {"Shift-F2", "set CW buffer F2 (SSB: record F2.WAV)"}, callkeys::EditBuffer, 2},
    {hk::ShiftF3, {"Shift-F3", "set CW buffer F3 (SSB: record F3.WAV)"}, callkeys::EditBuffer, 3},
    {hk::ShiftF4, {"Shift-F4", "set CW buffer F4 (SSB: record F4.WAV)"}, callkeys::EditBuffer, 4},
    {hk::ShiftF5, {"Shift-F5", "set CW buffer F5 (SSB: record F5.WAV)"}, callkeys::EditBuffer, 5},
    {hk::ShiftF6, {"Shift-F6", "set CW buffer F6 (SSB: record F6.WAV)"}, callkeys::EditBuffer, 6},
    {hk::ShiftF7, {"Shift-F7", "set CW buffer F7 (SSB: record F7.WAV)"}, callkeys::EditBuffer, 7},
    {hk::ShiftF8, {"Shift-F8", "set CW buffer F8 (SSB: record F8.WAV)"}, callkeys::EditBuffer, 8},
    {hk::ShiftF9, {"Shift-F9", "set CW buffer F9 (SSB: record F9.WAV)"}, callkeys::EditBuffer, 9},
    {hk::ShiftF10, {"Shift-F10", "set CW buffer F10 (SSB: record F10.WAV)"}, callkeys::EditBuffer, 10},
    {hk::CtrlRight, {"Ctrl-Right", "CW speed UP by 2 LPM"}, callkeys::Speed},
    {hk::CtrlLeft, {"Ctrl-Left", "CW speed DOWN by 2 LPM"}, callkeys::Speed},
    {hk::CtrlPgUp, {"Ctrl-PgUp", "CW speed UP by 10 LPM"}, callkeys::Speed},
    {hk::CtrlPgDn, {"Ctrl-PgDn", "CW speed DOWN by 10 LPM"}, callkeys::Speed},
    {hk::CtrlF1, {"Ctrl-F1", "CW dot/dash ratio up"}, callkeys::Speed},
    {hk::CtrlF2, {"Ctrl-F2", "CW dot/dash ratio down"}, callkeys::Speed},
    {hk::CtrlF3, {"Ctrl-F3", "CW dot/space ratio up"}, callkeys::Speed},
    {hk::CtrlF4, {"Ctrl-F4", "CW dot/space ratio down"}, callkeys::Speed},
    {hk::Alt1, {"Alt-1", "change band 50 MHz"}, callkeys::Band, 1},
    {hk::Alt2, {"Alt-2", "change band 144 MHz"}, callkeys::Band, 2},
    {hk::Alt3, {"Alt-3", "change band 432 MHz"}, callkeys::Band, 3},
    {hk::Alt4, {"Alt-4", "change band 1.2 GHz"}, callkeys::Band, 4},
    {hk::Alt5, {"Alt-5", "change band 2.3 GHz"}, callkeys::Band, 5},
    {hk::Alt6, {"Alt-6", "change band 3.4 GHz"}, callkeys::Band, 6},
    {hk::Alt7, {"Alt-7", "change band 5.6 GHz"}, callkeys::Band, 7},
    {hk::Alt8, {"Alt-8", "change band 10 GHz"}, callkeys::Band, 8},
    {hk::AltW, {"Alt-W", "wipe QSO or mark as \"unvalid\""}, callkeys::Wipe},
    {hk::AltF8, {"Alt-F8", "wipe QSO or mark as \"unvalid\""}, callkeys::Wipe},
    {hk::F11, {"F11", "wipe QSO or mark as \"unvalid\""}, callkeys::Wipe},
    {hk::Up, {"Up", "one QSO up"}, callkeys::Move, 0},
    {hk::Down, {"Down", "one QSO down"}, callkeys::Move, 0},
    {hk::PgUp, {"PgUp", "page UP"}, callkeys::Move, 1},
    {hk::PgDn, {"PgDn", "page DOWN"}, callkeys::Move, 1},
    {hk::CtrlHome, {"Ctrl-Home", "cursor scroll to BEGINING of the log"}, callkeys::Move, 0},
    {hk::CtrlEnd, {"Ctrl-End", "cursor scroll to END of the log"}, callkeys::Move, 0},
};

// Shared by the report, serial and locator fields. Setup, database, mode and band keys have no row
// here and so work from the call field only. An action that differs between the three fields has
// to look at the kind in its context, as Down and LogAndSendF3 do.
constexpr EditorKey kFieldKeys[] = {
    {hk::Enter, {"Enter", "next field; in the locator field, log the QSO"}, fieldkeys::Exit, exitcode::Enter},
    {hk::Tab, {"Tab", "back to the previous field"}, fieldkeys::Exit, exitcode::Tab},
    {hk::Space, {"Space", "cursor jump from NRR to LOC and back to CALL"}, fieldkeys::Exit, exitcode::Space},
    {hk::Esc, {"Esc", "stop sending CW; stop a turning antenna"}, fieldkeys::Esc},
    {hk::AltR, {"Alt-R", "turn the antenna to the locator on the entry line"}, fieldkeys::AimAntenna},
    {hk::CtrlB, {"Ctrl-B", "check call on bands (multi-band operation)"}, fieldkeys::CheckBands},
    {'#', {"#", "PTT function on SSB (disables the CapsLock key)"}, fieldkeys::Ptt},
    {'<', {"<", "PTT function on SSB (disables the CapsLock key)"}, fieldkeys::Ptt},
    {hk::AltI, {"Alt-I", "write mode (INSERT/OVERWRITE)"}, fieldkeys::Insert},
    {hk::AltK, {"Alt-K", "CW from KEYBOARD ON / OFF"}, fieldkeys::Keyboard},
    {hk::AltX, {"Alt-X", "save log and quit"}, fieldkeys::Exit, exitcode::Quit},
    {hk::AltN, {"Alt-N", "notebook, (Ctr-Ent = copy record to log)"}, fieldkeys::Notebook},
    {hk::Ins, {"Ins", "send CW buffer F10 (F9 for a dupe)"}, fieldkeys::Send, kInsKey},
    {'+', {"+", "(at line end) write QSO + send F3"}, fieldkeys::LogAndSendF3},
    {hk::F1, {"F1", "send CW buffer F1 (SSB: play F1.WAV)"}, fieldkeys::Send, 1},
    {hk::F2, {"F2", "send CW buffer F2 (SSB: play F2.WAV)"}, fieldkeys::Send, 2},
    {hk::F3, {"F3", "send CW buffer F3 (SSB: play F3.WAV)"}, fieldkeys::Send, 3},
    {hk::F4, {"F4", "send CW buffer F4 (SSB: play F4.WAV)"}, fieldkeys::Send, 4},
    {hk::F5, {"F5", "send CW buffer F5 (SSB: play F5.WAV)"}, fieldkeys::Send, 5},
    {hk::F6, {"F6", "send CW buffer F6 (SSB: play F6.WAV)"}, fieldkeys::Send, 6},
    {hk::F7, {"F7", "send CW buffer F7 (SSB: play F7.WAV)"}, fieldkeys::Send, 7},
    {hk::F8, {"F8", "send CW buffer F8 (SSB: play F8.WAV)"}, fieldkeys::Send, 8},
    {hk::F9, {"F9", "send CW buffer F9 (SSB: play F9.WAV)"}, fieldkeys::Send, 9},
    {hk::F10, {"F10", "send CW buffer F10 (SSB: play F10.WAV)"}, fieldkeys::Send, 10},
    {hk::ShiftF1, {"Shift-F1", "SSB: record F1.WAV"}, fieldkeys::Record, 1},
    {hk::ShiftF2, {"Shift-F2", "SSB: record F2.WAV"}, fieldkeys::Record, 2},
    {hk::ShiftF3, {"Shift-F3", "SSB: record F3.WAV"}, fieldkeys::Record, 3},
    {hk::ShiftF4, {"Shift-F4", "SSB: record F4.WAV"}, fieldkeys::Record, 4},
    {hk::ShiftF5, {"Shift-F5", "SSB: record F5.WAV"}, fieldkeys::Record, 5},
    {hk::ShiftF6, {"Shift-F6", "SSB: record F6.WAV"}, fieldkeys::Record, 6},
    {hk::ShiftF7, {"Shift-F7", "SSB: record F7.WAV"}, fieldkeys::Record, 7},
    {hk::ShiftF8, {"Shift-F8", "SSB: record F8.WAV"}, fieldkeys::Record, 8},
    {hk::ShiftF9, {"Shift-F9", "SSB: record F9.WAV"}, fieldkeys::Record, 9},
    {hk::ShiftF10, {"Shift-F10", "SSB: record F10.WAV"}, fieldkeys::Record, 10},
    {hk::CtrlRight, {"Ctrl-Right", "CW speed UP by 2 LPM"}, fieldkeys::Speed},
    {hk::CtrlLeft, {"Ctrl-Left", "CW speed DOWN by 2 LPM"}, fieldkeys::Speed},
    {hk::CtrlPgUp, {"Ctrl-PgUp", "CW speed UP by 10 LPM"}, fieldkeys::Speed},
    {hk::CtrlPgDn, {"Ctrl-PgDn", "CW speed DOWN by 10 LPM"}, fieldkeys::Speed},
    {hk::CtrlF1, {"Ctrl-F1", "CW dot/dash ratio up"}, fieldkeys::Speed},
    {hk::CtrlF2, {"Ctrl-F2", "CW dot/dash ratio down"}, fieldkeys::Speed},
    {hk::CtrlF3, {"Ctrl-F3", "CW dot/space ratio up"}, fieldkeys::Speed},
    {hk::CtrlF4, {"Ctrl-F4", "CW dot/space ratio down"}, fieldkeys::Speed},
    {hk::AltW, {"Alt-W", "wipe the new QSO"}, fieldkeys::Wipe},
    {hk::AltF8, {"Alt-F8", "wipe the new QSO"}, fieldkeys::Wipe},
    {hk::F11, {"F11", "wipe the new QSO"}, fieldkeys::Wipe},
    {hk::Up, {"Up", "one QSO up"}, fieldkeys::Move},
    {hk::Down, {"Down", "(in LOC field) scroll through LOC\xEFs (if more than one in DB); else one QSO down"},
     fieldkeys::Down},
    {hk::PgUp, {"PgUp", "page UP"}, fieldkeys::Move},
    {hk::PgDn, {"PgDn", "page DOWN"}, fieldkeys::Move},
    {hk::CtrlHome, {"Ctrl-Home", "cursor scroll to BEGINING of the log"}, fieldkeys::Move},
    {hk::CtrlEnd, {"Ctrl-End", "cursor scroll to END of the log"}, fieldkeys::Move},
};

// A key no row names does nothing.
ExitCode HotKey(EditorKind kind, uint16_t code, std::string& text) {
  std::span<const EditorKey> table = kind == EditorKind::Call ? CallFieldKeys() : OtherFieldKeys();
  // The lookup gives a pointer to the matching row, or null when there is none.
  const EditorKey* row = FindKey(table, code);
  if (!row) return exitcode::None;
  EditorKeyContext context{kind, code, text};
  return row->action(context, row->arg);
}

// The locator field holds the database's proposal, not yet typed over or
// edited: the first character typed replaces it, as in a line input (the
// field is full with the cursor behind it, so the character would else be
// dropped and the proposal logged).
bool HoldsProposal(Kind kind, const std::string& text) {
  // The cheap tests come first, and the proposal is looked up only if they pass. Once
  // proposalHandled is set, a text that happens to equal the proposal counts as the operator's own
  // and is not replaced.
  if (kind != Kind::Locator || editor.proposalHandled || text.empty() || !IsNewQso()) return false;
  return text == ProposedLocatorFor(Text(Qso(qsoTable.currentNumber).call));
}

// Home and End change nothing in a full field with the cursor behind it
// (Home only enters the field again): they leave the proposal as it was.
bool IsEditingKey(uint16_t code) {
  // After one of these keys the proposal is corrected in place: the next character typed no longer
  // clears it.
  return code == key::Left || code == key::Right || code == key::Del || code == key::Backspace;
}

ExitCode RunEditor(Kind kind, int column, int row, int maximum, std::string& text) {
  FieldPlace f{column, row, maximum};
  if (kind == Kind::Call) {
    // None is returned at once, without a key being read, while the entry editors are switched
    // off.
    if (!entry.editorsEnabled) return exitcode::None;
    // Entering the call field starts afresh: an earlier duplicate result no longer holds, and the
    // locator proposal may be replaced by typing again.
    entry.dupeFlag = false;
    editor.proposalHandled = false;
  }
  ExitCode result = exitcode::None;
  // The report starts on its second character, so in overwrite mode a 7 typed on "599" gives
  // "579". The serial starts at its beginning, the call and the locator behind their text.
  if (kind == Kind::Report)
    editor.cursorIndex = 2;
  else if (kind == Kind::Serial || text.empty())
    editor.cursorIndex = 1;
  else
    editor.cursorIndex = static_cast<int>(text.size()) + 1;
  ShowInsertModeCursor();
  ShowField(f, text);
  for (;;) {
    // While the loop waits for a key, this copy and the flag let CommitTypedField save the typed
    // text when a mode or band change comes from elsewhere. Both must be set before ReadEntryKey.
    editor.typed = text;
    editor.waitingForKey = true;
    ShareWithKeyer();
    // The argument is true only while the new QSO has no call typed yet.
    EntryKey got = ReadEntryKey(kind == Kind::Call && text.empty() && IsNewQso());
    // With the flag cleared, CommitTypedField does nothing when a hot key changes the band or
    // mode. Commit has stored the text by then, and the copy in editor.typed is not used a second
    // time.
    editor.waitingForKey = false;
    uint16_t code = got.code;
    bool textKey = false;
    if (got.followed != exitcode::None) {
      // The radio changed the band or mode, the typed text went into the
      // record first: the editor ends as after the key of that change.
      result = got.followed;
    } else {
      // Folded before all the tests below, since Accepts knows capitals only: 'k' (107) becomes
      // 'K' (75).
      if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
      if (HoldsProposal(kind, text)) {
        // An accepted character clears the proposal and is then entered as the first one by
        // TextKey. A hot key leaves proposalHandled as it is, so after sending a buffer the
        // proposal can still be typed over.
        bool typed = code < 256 && Accepts(kind, static_cast<uint8_t>(code));
        if (typed) {
          text.clear();
          editor.cursorIndex = 1;
        }
        if (typed || IsEditingKey(code)) editor.proposalHandled = true;
      }
      textKey = IsTextKey(kind, code);
      if (textKey) {
        result = TextKey(kind, code, text, maximum);
      } else {
        // The record has to be up to date before the action runs, because actions such as
        // CheckBands, ChangeBand and WipeQso work on the record and not on this text.
        Commit(text);
        result = HotKey(kind, code, text);
      }
    }
    // Also reached after a change made at the radio. The record may have been wiped or replaced
    // and another window may be current, so the text is read back and the log window opened before
    // anything is drawn.
    if (!textKey) {
      Resync(text, f);
      OpenLogWindow();
    }
    // Clearing the flag makes each instant check run once for a change, not again on a mere cursor
    // move.
    if (editor.textChanged) {
      if (kind == Kind::Call) InstantCallCheck(text);
      if (kind == Kind::Locator) InstantLocatorCheck(text);
      editor.textChanged = false;
    }
    // The status waits for a locator of six characters. With fewer the flag stays set, so the
    // sixth character brings it up; moving the cursor afterwards does not repeat it.
    if (kind == Kind::Locator && editor.locatorChanged && text.size() == 6) {
      ShowQrbStatus(text);
      editor.locatorChanged = false;
    }
    // A code that does not end this kind of field is dropped here, and the next key sets a new
    // result.
    if (result != exitcode::None && Ends(kind, result)) break;
    // A hot key may have left a shorter call in the record. After a wipe, for example, the text is
    // empty and the cursor goes back to 1.
    if (editor.cursorIndex > static_cast<int>(text.size()) + 1 && kind == Kind::Call)
      editor.cursorIndex = static_cast<int>(text.size()) + 1;
    ShowField(f, text);
  }
  return result;
}

// Writes with the colour that is current and always on the entry row, so the caller sets the
// colour first.
void BlankCells(int column, int count) {
  cp::GotoXY(column, logWindow.entryRow);
  cp::WriteText(std::string(static_cast<size_t>(count), ' '));
}

}  // namespace

// For this and the three editors below, editor.number and editor.field must already name the
// record and field that `text` belongs to: Commit and Resync go by them and not by the kind of
// editor.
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
  // Does nothing unless an editor is waiting for a key. Clearing the flag at once makes a second
  // call harmless, so ChangeMode and ChangeBand can both call it.
  if (!editor.waitingForKey) return;
  editor.waitingForKey = false;
  // A serial number goes through PadSerial on this path; the other fields are stored as typed.
  std::string text = editor.field == Field::SerialRcvd ? PadSerial(editor.typed) : editor.typed;
  if (editor.number >= 1 && editor.number <= qsoTable.capacity + 1)
    SetFieldText(Qso(editor.number), editor.field, text);
}

void ShowInsertModeCursor() {
  // A block cursor means insert mode, a bottom line overwrite mode.
  if (editor.insertMode)
    console::SetCursorBlock();
  else
    console::SetCursorBottom();
}

// Empties the new QSO, or marks a logged one so that it keeps its line and number. The drawing
// goes to the entry row, so `number` has to be the QSO shown there; both hot keys pass
// currentNumber.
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
    // The reports are not left empty: they return to the default of the present mode, ready for
    // the next call.
    SetText(r.rstSent, DefaultReport(qsoTable.modeIndex));
    SetText(r.rstRcvd, DefaultReport(qsoTable.modeIndex));
    BlankCells(column::Time, 4);
    BlankCells(column::SerialRcvd, 4);
    BlankCells(column::Locator, 6);
  } else {
    // The record is marked first; the marker and the zero points are then written over its line,
    // so the screen agrees without a redraw.
    MarkWiped(r);
    cp::GotoXY(column::Locator, logWindow.entryRow);
    cp::WriteText(WipeMarker);
    cp::GotoXY(column::Points, logWindow.entryRow);
    cp::WriteText("    0");
    // Stored at once: the wipe survives a crash, and the other stations
    // mirror what the log holds. A store that fails leaves it to the
    // next save of the log, which publishes it then.
    if (!TryStoreRecord(number)) PublishStoredQso(number);
  }
}

bool IsTextKey(EditorKind kind, uint16_t code) {
  if (code == key::Left || code == key::Right || code == key::Home || code == key::End || code == key::Del ||
      code == key::Backspace)
    return true;
  // The range test must come before the cast. Without it an extended code would lose its high byte
  // and could pass as a letter: 0x0141 would become 0x41, an 'A'.
  return code < 256 && Accepts(kind, static_cast<uint8_t>(code));
}

// The tables are constants that live as long as the program, so the spans returned here and below
// stay valid.
std::span<const EditorKey> CallFieldKeys() { return kCallKeys; }
std::span<const EditorKey> OtherFieldKeys() { return kFieldKeys; }

void ChangeMode(Mode mode) {
  // Saves a half-typed field before the reports are changed, in case the call comes while an
  // editor is waiting for a key.
  CommitTypedField();
  int m = static_cast<int>(mode);
  // On the new QSO the working mode and the keying change with it. On a logged one only that
  // record's mode and reports change, and the station goes on in its present mode.
  if (IsNewQso()) {
    qsoTable.modeIndex = m;
    SetKeyingMode(m);
    QsoRecord& r = Qso(qsoTable.currentNumber);
    // During an aurora opening the new QSO gets the aurora report of the mode. A logged QSO gets
    // the default one.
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

// The old band's corrections are kept on disk first, since the table is
// rebuilt for the new band.
void ChangeBand(int band) {
  CommitTypedField();
  // Both values are taken after the commit, so they include what was just typed, and before
  // LoadBandLog replaces the table. The call is a copy for the same reason.
  bool carryCall = IsNewQso();
  std::string call = Text(Qso(qsoTable.currentNumber).call);
  StopSending();
  // Another station logging that band keeps it: nothing here is touched.
  if (std::optional<std::string> refusal = TakeNextLogLock(LogFileName(contest.baseName, band))) {
    ShowProblems({*refusal, "The band stays as it is."});
    return;
  }
  // Given up, nothing is lost: each QSO of the band was stored on its own.
  if (WriteOrAsk([] { return TrySaveLog(); }, "change the band without it")) PublishSavedLog();
  // From here the table holds the other band's QSOs, so the counts, the log lines and the panel
  // are all built again from it.
  LoadResult loaded = LoadBandLog(band);
  CountLoadedLog();
  OpenLogWindow();
  cp::ClearWindow();
  ShowLastLines();
  DrawStatisticsPanel();
  ShowLoadNotice(loaded);
  WarnIfBandTaken(band);
  OpenLogWindow();
  // The editor still names a record by its number in the old band. It has to follow the new table
  // before Commit or Resync uses it again.
  editor.number = qsoTable.currentNumber;
  // Only a call being entered on the new QSO moves to the new band; the call of a logged QSO stays
  // behind. An editor still open in the call field gets it back through Resync.
  if (carryCall) SetFieldText(Qso(editor.number), Field::Call, call);
}

// Draws one mark per band in the check window. Each band, the current one included, is read from
// its log file and not from the table in memory.
void CheckCallOnBands(const std::string& call) {
  console::WindowState saved;
  console::SaveWindowState(saved);
  cp::SetWindow(1, 19, 61, 25);
  // Both sides of the comparison go through CallKey, so calls match by their key and not by their
  // exact spelling.
  std::string wanted = console::CallKey(call);
  for (int b = 1; b <= kBandCount; ++b) {
    // Each band has a place seven columns wide: band 1 begins at column 4, band 2 at 11, band 8 at
    // 53.
    int x = 4 + 7 * (b - 1);
    // A band's log that cannot be read (a directory, no permission) is shown
    // as one that is missing; the look goes on over the other bands.
    std::string failure;
    std::optional<LogContents> log = TryReadLogFile(LogFileName(contest.baseName, b), failure);
    if (!log) {
      // Five solid blocks stand for a band without a readable log. A band whose log lacks the call
      // draws nothing here, so what is already on the screen stays.
      console::PutText(x, 6, std::string(5, '\xDB'), 0x17);
      continue;
    }
    for (const QsoRecord& r : log->records) {
      if (console::CallKey(Text(r.call)) == wanted) {
        // One earlier QSO is enough, so the rest of that log is not searched.
        console::PutText(x, 6, " --- ", 0x1F);
        break;
      }
    }
  }
  MarkOtherStationsBands(call);
  OpenLogWindow();
  // OpenLogWindow comes first, since the saved cursor position counts within the log window.
  cp::GotoXY(saved.cursorX, saved.cursorY);
}

}  // namespace korvant
