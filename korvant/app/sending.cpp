/*
 * Turns function keys, logged QSOs and typed characters into text for the CW transmit queue, and
 * changes the keyer's speed, ratios and port. ShareWithKeyer first copies the current call, report
 * and settings into keyingState, which is written and read here under a TimerGuard.
 * SendFunctionKey also stores the serial there, and the keyboard mode later sends that stored
 * serial. The keyboard mode is a loop that looks each key up in a table and queues plain
 * characters that have no row.
 */
#include "korvant/app/sending.h"

#include <cmath>
#include <cstdio>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/app/editors.h"
#include "korvant/app/entrystate.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/statuspanel.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;
namespace hk = hotkey;

constexpr int kMinSpeed = 10, kMaxSpeed = 44;
// Shown divided by 200: 400..1200 reads as 2.00..6.00, and one step of 25 is 0.125.
constexpr int kMinDotDash = 400, kMaxDotDash = 1200;
constexpr double kMinDotSpace = 0.6, kMaxDotSpace = 1.5;
// A ratio a hair under 1.5 counts as being at the limit; without this, one more step would round
// to 1.6.
constexpr double kRatioSlack = 1e-6;  // tenths added up in binary drift

// Null when the current number lies outside 1..capacity + 1, so callers must check; here they fall
// back to empty text.
QsoRecord* CurrentQso() {
  if (qsoTable.currentNumber < 1 || qsoTable.currentNumber > qsoTable.capacity + 1) return nullptr;
  return &Qso(qsoTable.currentNumber);
}

std::string CurrentCall() {
  // A call still being typed is taken from the editor, but only while that editor is waiting in
  // the call field of this same QSO. Otherwise the record's call counts.
  if (editor.waitingForKey && editor.field == Field::Call && editor.number == qsoTable.currentNumber)
    return editor.typed;
  QsoRecord* r = CurrentQso();
  return r ? Text(r->call) : std::string();
}

// The two ratio windows: dot/dash on rows 22-23, dot/space on rows 24-25.
void ShowRatio(int top, uint8_t background, std::string_view label, double value) {
  // Saved and restored around the drawing, so the caller's window and cursor survive.
  console::WindowState saved;
  console::SaveWindowState(saved);
  cp::SetWindow(35, top, 60, top + 1);
  cp::SetTextAttr(static_cast<uint8_t>(background << 4 | 15));
  cp::ClearWindow();
  char number[16];
  std::snprintf(number, sizeof number, "%4.2f", value);
  console::WriteAt(1, 1, label);
  console::WriteAt(1, 2, std::string("          1 : ") + number);
  console::RestoreWindowState(saved);
}

// Capital letters only: KeyboardSending folds small ones before it asks.
bool SendableByKeyboard(uint16_t code) {
  return code == ' ' || code == '/' || code == '=' || code == '?' || (code >= '0' && code <= '9') ||
         (code >= 'A' && code <= 'Z');
}

// Reads the record alone, unlike CurrentCall, which prefers text being typed.
std::string CallWithoutBlanks() {
  QsoRecord* r = CurrentQso();
  return r ? console::RemoveChar(Text(r->call), ' ') : std::string();
}

// The serial as last computed for the function keys.
std::string LastSentSerial() {
  // The text is copied while the guard is held, so the caller gets its own string and no view into
  // the shared state.
  cp::TimerGuard guard;
  return std::string(keyingState.sentSerial.view());
}

void NoteSentSerial() {
  QsoRecord* r = CurrentQso();
  // Worked out before the guard is taken, which keeps the guarded stretch down to one assignment.
  std::string serial = SentSerialText(r ? Text(r->number) : std::string());
  cp::TimerGuard guard;
  keyingState.sentSerial.assign(serial);
}

}  // namespace

std::string SentSerialText(std::string_view number) {
  // Blanks go first, then the cut to four characters, then zeros in front up to three: " 7" gives
  // "007", "12345" gives "1234" and an empty number gives "000".
  std::string s = console::RemoveChar(number, ' ').substr(0, 4);
  while (s.size() < 3) s.insert(0, 1, '0');
  return s;
}

void ShareWithKeyer() {
  // Call and report are fetched before the guard, which then covers the copying into keyingState
  // as one block.
  std::string call = CurrentCall();
  QsoRecord* r = CurrentQso();
  std::string rst = r ? Text(r->rstSent) : std::string();
  SetKeyingMode(qsoTable.modeIndex);
  cp::TimerGuard guard;
  // A sidetone that is switched off is passed on as 0 Hz.
  keyingState.sidetoneHz = keyerSettings.sidetoneOn ? keyerSettings.sidetoneHz : 0;
  keyingState.baseSpeed = keyerSettings.speedWpm;
  keyingState.qrqOffset = keyerSettings.qrqOffset;
  keyingState.dotDashRatio = keyerSettings.dotDashRatio;
  keyingState.dotSpaceRatio = keyerSettings.dotSpaceRatio;
  keyingState.cutNumbers = cwBuffer.cutNumbers;
  keyingState.call.assign(call);
  keyingState.rstSent.assign(rst);
  keyingState.ownLocator.assign(contest.ownLocator);
  keyingState.ownCall.assign(contest.ownCall);
  keyingState.cqText.assign(CwMessage(1));
}

void SendFunctionKey(int key) {
  ShareWithKeyer();
  ResetReleaseIfIdle();
  // Outside CW the settings have been shared by now, but nothing is queued and the stored serial
  // stays as it was.
  if (qsoTable.modeIndex != kCw) return;
  NoteSentSerial();
  if (key == 1) {
    RestartSuspendedCqLoop();
    QueueText(CwMessage(1) + kCqEndMark);
  } else if (key >= 2 && key <= kCwMessageCount) {
    // The blank at the end keeps this message apart from whatever is queued next.
    QueueText(CwMessage(key) + ' ');
  } else if (key == kInsKey) {
    ClearPendingInsert();
    entry.insertCapture = true;
    entry.exchangeSent = true;
    // A dupe gets message 9, the one DuplicateReply sends too; any other call gets message 10.
    QueueText(CwMessage(entry.dupeFlag ? 9 : 10));
  }
}

void DuplicateReply() {
  // With nothing left to send there is nothing to replace, and no reply goes out.
  if (TransmitBufferEmpty()) return;
  StopSending();
  ReplaceTransmitText("  " + CwMessage(9));
}

void SendF3AfterLogging(std::string_view loggedCall, bool callCorrected) {
  if (qsoTable.modeIndex != kCw) return;
  ShareWithKeyer();
  // A corrected call goes directly in front of message 3. No blank is added between them, so any
  // gap has to come from the message itself.
  std::string text = callCorrected ? std::string(loggedCall) : std::string();
  QueueText(text + CwMessage(3));
}

// Returns true for every key it handles, even when the value already stands at its limit, and
// false for keys that are not its own.
bool SpeedKey(uint16_t code, bool show) {
  int& speed = keyerSettings.speedWpm;
  bool speedKey = true;
  if (code == key::CtrlRight) {
    if (speed < kMaxSpeed) speed += 2;
  } else if (code == key::CtrlLeft) {
    if (speed > kMinSpeed) speed -= 2;
  } else if (code == key::CtrlPgUp) {
    // The full ten is added up to 34; above that the result is held at 44, so 36 gives 44 and not
    // 46.
    speed = speed <= kMaxSpeed - 10 ? speed + 10 : kMaxSpeed;
  } else if (code == key::CtrlPgDn) {
    speed = speed >= kMinSpeed + 10 ? speed - 10 : kMinSpeed;
  } else {
    speedKey = false;
  }
  if (speedKey) {
    if (show) ShowSpeed();
  } else if (code == hk::CtrlF1 || code == hk::CtrlF2) {
    int& ratio = keyerSettings.dotDashRatio;
    if (code == hk::CtrlF1 && ratio < kMaxDotDash) ratio += 25;
    if (code == hk::CtrlF2 && ratio > kMinDotDash) ratio -= 25;
    if (show) ShowRatio(22, 6, " Dot / dash ratio    :", ratio / 200.0);
  } else if (code == hk::CtrlF3 || code == hk::CtrlF4) {
    // Kept within 0.6 .. 1.5 in tenths, whatever the binary sums drift to.
    double& ratio = keyerSettings.dotSpaceRatio;
    if (code == hk::CtrlF3 && ratio < kMaxDotSpace - kRatioSlack) ratio += 0.1;
    if (code == hk::CtrlF4 && ratio > kMinDotSpace + kRatioSlack) ratio -= 0.1;
    ratio = std::round(ratio * 10.0) / 10.0;
    if (show) ShowRatio(24, 7, " Dot / space ratio   :", ratio);
  } else {
    return false;
  }
  // Ratio keys come through here as well. The new ratios are copied into keyingState by the next
  // ShareWithKeyer.
  SetKeyerSpeed(keyerSettings.speedWpm);
  console::FlushKeyboard();  // as a speed change does
  return true;
}

namespace {

namespace keyboardkeys {

// The result of an action tells KeyboardSending whether to leave its loop: true ends it.
bool End(KeyboardKeyContext&, int) { return true; }
bool Esc(KeyboardKeyContext&, int) {
  if (TransmitBufferEmpty()) return true;
  StopSending();
  return false;
}
// 2 and 5 are not taken from the CW messages: 2 sends the serial last stored by NoteSentSerial, 5
// the record's call.
bool Send(KeyboardKeyContext&, int buffer) {
  if (buffer == 2)
    QueueText("5NN " + LastSentSerial() + " ");
  else if (buffer == 5)
    QueueText(CallWithoutBlanks());
  else
    QueueText(CwMessage(buffer));
  return false;
}
// Replaces the text waiting to be sent, where Send adds behind it.
bool Ins(KeyboardKeyContext&, int) {
  ReplaceTransmitText("+" + CallWithoutBlanks() + " 5NN -" + LastSentSerial() + " ");
  return false;
}
bool Speed(KeyboardKeyContext& c, int) {
  SpeedKey(c.code, false);
  return false;
}

}  // namespace keyboardkeys

constexpr KeyboardKey kKeyboardKeys[] = {
    {hk::AltK, {"Alt-K", "CW from KEYBOARD OFF"}, keyboardkeys::End},
    {hk::AltX, {"Alt-X", "CW from KEYBOARD OFF"}, keyboardkeys::End},
    {hk::Esc, {"Esc", "stop sending; with nothing queued, CW from KEYBOARD OFF"}, keyboardkeys::Esc},
    {hk::F1, {"F1", "send CW buffer F1"}, keyboardkeys::Send, 1},
    {hk::F2, {"F2", "send 5NN and the serial"}, keyboardkeys::Send, 2},
    {hk::F3, {"F3", "send CW buffer F3"}, keyboardkeys::Send, 3},
    {hk::F4, {"F4", "send CW buffer F4"}, keyboardkeys::Send, 4},
    {hk::F5, {"F5", "send the call"}, keyboardkeys::Send, 5},
    {hk::F6, {"F6", "send CW buffer F6"}, keyboardkeys::Send, 6},
    {hk::F7, {"F7", "send CW buffer F7"}, keyboardkeys::Send, 7},
    {hk::F8, {"F8", "send CW buffer F8"}, keyboardkeys::Send, 8},
    {hk::F9, {"F9", "send CW buffer F9"}, keyboardkeys::Send, 9},
    {hk::F10, {"F10", "send CW buffer F10"}, keyboardkeys::Send, 10},
    {hk::Ins, {"Ins", "send the call, 5NN and the serial at once"}, keyboardkeys::Ins},
    {hk::CtrlRight, {"Ctrl-Right", "CW speed UP by 2 LPM"}, keyboardkeys::Speed},
    {hk::CtrlLeft, {"Ctrl-Left", "CW speed DOWN by 2 LPM"}, keyboardkeys::Speed},
    {hk::CtrlPgUp, {"Ctrl-PgUp", "CW speed UP by 10 LPM"}, keyboardkeys::Speed},
    {hk::CtrlPgDn, {"Ctrl-PgDn", "CW speed DOWN by 10 LPM"}, keyboardkeys::Speed},
};

}  // namespace

// The table has static lifetime, so the span stays valid for any caller.
std::span<const KeyboardKey> KeyboardSendingKeys() { return kKeyboardKeys; }

void KeyboardSending() {
  console::ShowMessageBox(32, 20, "CW = KEYBOARD", 139);
  for (;;) {
    // Repeated on each round, so a speed or ratio changed by the last key is shared before the
    // next one is read.
    ShareWithKeyer();
    uint16_t code = console::ReadKeyCode();
    if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
    // The table is asked first; only a code without a row can be sent as a character.
    if (const KeyboardKey* row = FindKey(KeyboardSendingKeys(), code)) {
      KeyboardKeyContext context{code};
      if (row->action(context, row->arg)) break;
    } else if (SendableByKeyboard(code)) {
      QueueText(std::string(1, static_cast<char>(code)));
    }
  }
  console::CloseDialog();
  ShowInsertModeCursor();
}

void KeyingPortCommand(std::string_view text) {
  bool serial = text.substr(0, 3) == "COM";
  char n = text.size() > 3 ? text[3] : ' ';
  // Only the digits 1..4 count. A missing or different character gives 0, which ends in the
  // message below.
  int number = n >= '1' && n <= '4' ? n - '0' : 0;
  int count = serial ? console::SerialPortCount() : console::PrinterPortCount();
  uint16_t base = 0;
  if (number >= 1 && number <= count)
    base = serial ? console::SerialPortBase(number) : console::PrinterPortBase(number);
  if (base == 0) {
    ShowBottomMessage(37, std::string(serial ? "  No COM" : "  No LPT") + n + " here!");
    return;
  }
  // The modem control register of a serial port or the control register of a printer port: base
  // 0x3F8 gives 0x3FC, base 0x378 gives 0x37A.
  auto address = static_cast<uint16_t>(base + (serial ? 4 : 2));
  BindKeyingRegister(address, !serial);
  // Binding opens the device: one that fails is told now, and the keyer
  // then sends with the sidetone only.
  for (const std::string& problem : cp::TakeDeviceMessages()) ShowBottomMessage(79, "  " + problem.substr(0, 74));
  // Stored even if the device reported a problem; only a port that was not found returns earlier
  // and leaves the old settings.
  keyerSettings.keyingPort = address;
  keyerSettings.keyingPortName = std::string(text.substr(0, 4));
  contest.cwPortAddress = address;
  UpdatePanelValue(19, 7, std::string(text) + (serial ? "   " : "     "));
}

}  // namespace korvant
