#include "korvant/app/setupscreen.h"

#include <array>
#include <string>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "console/platform/screen.h"
#include "korvant/app/editfield.h"
#include "korvant/app/entrystate.h"
#include "korvant/data/locator.h"
#include "korvant/data/logfile.h"
#include "korvant/data/parameters.h"
#include "korvant/data/version.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/setupfile.h"
#include "korvant/state/contest.h"

namespace korvant {

namespace cp = console::platform;

namespace {

constexpr int kInputColumn = 26;
constexpr int kNewContestBand = 2;  // 144 MHz

struct FormLabel {
  int row;
  std::string_view text;
};
constexpr std::array<FormLabel, 6> kLabels{{
    {5, "C  A  L  L      :"},
    {7, "LOCATOR         :"},
    {9, "OPERATOR        :"},
    {11, "HOME ADRESS     :"},
    {13, "PORTABLE ADRESS :"},
    {15, "C L A S S       :"},
}};

void WriteAtCursor(int column, int row, std::string_view text) {
  cp::GotoXY(column, row);
  cp::WriteText(text);
}

void DrawForm(std::string_view name) {
  cp::SetWindow(1, 1, 80, 25);
  cp::SetTextAttr(0x07);
  cp::ClearWindow();
  console::DrawDoubleBox(1, 2, 79, 22, 11);
  cp::SetTextAttr(11);
  WriteAtCursor(26, 2, std::string("KORVANT ver. ") + kVersion);
  cp::SetTextAttr(15);
  for (const FormLabel& label : kLabels) WriteAtCursor(5, label.row, label.text);
  cp::SetTextAttr(12);
  WriteAtCursor(5, 20, "FILE NAME  :  " + LogFileName(name, kNewContestBand) + "  &  " +
                           ParameterFileName(name));
  cp::SetTextAttr(7);
  // Shown again after the form was not accepted: the values are the proposals.
  const std::string* values[] = {&contest.ownCall, &contest.ownLocator, &contest.operators,
                                 &contest.homeAddress, &contest.portableAddress};
  for (size_t i = 0; i < std::size(values); ++i) {
    console::WriteAt(kInputColumn, kLabels[i].row, values[i]->substr(0, 79 - kInputColumn));
  }
}

// The 55-character address fields reach past the frame's right edge
// (column 79); the frame is put back once the field has been left.
void RepairFrame(int row) {
  console::PutText(79, row, "\xBA", 11);
  console::PutText(80, row, " ", 7);
}

// Edits a field until it is left with one of the two codes (or any code).
ExitCode EditUntil(int row, int maximum, std::string& text, bool enterOrDownOnly) {
  ExitCode code = exitcode::None;
  do {
    EditField(kInputColumn, row, maximum, text, code);
  } while (enterOrDownOnly && code != exitcode::FieldEnter && code != exitcode::FieldDown);
  return code;
}

// False when the operator left with Esc: the screen is cleared, and the
// end goes up to RunKorvant.
bool EditCall(std::string& call) {
  for (;;) {
    ExitCode code = exitcode::None;
    EditField(kInputColumn, 5, 14, call, code);
    if (code == exitcode::FieldEsc) {
      cp::SetWindow(1, 1, 80, 25);
      cp::SetTextAttr(0x07);
      cp::ClearWindow();
      return false;
    }
    if ((code == exitcode::FieldEnter || code == exitcode::FieldDown) && call.empty()) continue;
    return true;
  }
}

void EditLocator(std::string& locator) {
  for (;;) {
    ExitCode code = exitcode::None;
    EditField(kInputColumn, 7, 6, locator, code);
    if (IsValidLocator(locator)) return;
    locator.clear();
  }
}

std::string ChooseCategory() {
  cp::SetTextAttr(cp::TextAttr() & 0x0F);
  console::OpenDialog(50, 5, 73, 8, " CATEGORY ", 14, 15);
  cp::ClearWindow();
  console::WriteAt(3, 1, "1. SINGLE-OP");
  console::WriteAt(3, 2, "2. MULTI-OP");
  uint8_t row = console::MenuPickKeep(2, 1, 22, 2, 0, 32, "12");
  console::CloseDialog();
  return row == 1 ? "MULTI-OP" : "SINGLE-OP";
}

// The keying port is kept as the register the keyer drives: a serial
// port's modem-control register or a parallel port's control register.
void ChooseCwPort() {
  int serial = console::SerialPortCount();
  int parallel = console::PrinterPortCount();
  int count = serial + parallel;
  // Without any port there is nothing to choose; the port stays as it was.
  if (count == 0) return;
  cp::SetTextAttr(cp::TextAttr() & 0x0F);
  console::OpenDialog(57, 10, 73, 11 + count, " CW PORT ", 14, 15);
  cp::ClearWindow();
  std::string hot;
  for (int i = 1; i <= count; ++i) {
    bool isSerial = i <= serial;
    int n = isSerial ? i : i - serial;
    console::WriteAt(4, i, std::to_string(i) + (isSerial ? ". COM" : ". LPT") + std::to_string(n));
    hot.push_back(static_cast<char>('0' + i));
  }
  // The second entry is proposed; with a single port that is the first.
  int initial = count >= 2 ? 1 : 0;
  int c = console::MenuPickKeep(2, 1, 21, count, initial, 32, hot) + 1;
  console::CloseDialog();
  uint16_t address = 0;
  if (c >= 1 && c <= serial) {
    uint16_t base = console::SerialPortBase(c);
    if (base != 0) address = static_cast<uint16_t>(base + 4);
  } else if (c > serial && c <= count) {
    uint16_t base = console::PrinterPortBase(c - serial);
    if (base != 0) address = static_cast<uint16_t>(base + 2);
  }
  // A gap in the port table (COM1 absent, COM2 present) has base 0: no port.
  if (address == 0) return;
  contest.cwPortAddress = address;
  UseKeyingPort(address);
}

}  // namespace

bool RunContestSetup(std::string_view contestName) {
  std::string name(contestName);
  contest.baseName = name;
  for (;;) {
    DrawForm(name);
    if (!EditCall(contest.ownCall)) return false;
    EditLocator(contest.ownLocator);
    EditUntil(9, 35, contest.operators, true);
    EditUntil(11, 55, contest.homeAddress, true);
    RepairFrame(11);
    EditUntil(13, 55, contest.portableAddress, false);
    RepairFrame(13);
    contest.category = ChooseCategory();
    WriteAtCursor(kInputColumn, 15, contest.category);
    ChooseCwPort();
    cp::WriteText("       Enter to accept...");
    if (console::ReadKeyCode() == cp::key::Enter) break;
  }
  SetDefaultCwMessages();
  WriteDefaultSetupIfMissing();
  contest.activityTicks = 0;
  contest.bandIndex = kNewContestBand;
  contest.contestName.clear();
  contest.ownPosition = LocatorToPosition(contest.ownLocator);
  WriteParameters(contest);
  entry.newContestFlag = true;
  return true;
}

}  // namespace korvant
