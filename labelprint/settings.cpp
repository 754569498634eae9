/*
 * Holds the one set of label choices in labelSettings and changes it through console menus.
 * ChooseLabelSize and ChooseDevice store the picked row numbers straight into it, cast to the
 * enums, so the order of the menu rows and of the enum values must agree. ShowSelectedPanel reads
 * the choices back and derives the printer set-up bytes from them, so a new size or font reaches
 * those bytes only when the panel is drawn again.
 */
#include "labelprint/settings.h"

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/printer.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "labelprint/colours.h"
#include "labelprint/logs.h"

namespace labelprint {

LabelSettings labelSettings;

namespace {

namespace cp = console::platform;

// The attribute bits the menu bar toggles: an item in 0x0F shows as 0x4F under the bar.
constexpr uint8_t kBarMask = 0x40;
constexpr uint8_t kPanelAttr = 0x0C;  // light red on black
constexpr uint8_t kDialogTitleAttr = 11, kDialogFrameAttr = 15;
constexpr uint8_t kItemAttr = 15, kHotAttr = 11;


// The inner double quotes are inch marks.
constexpr std::string_view kSizeLines[] = {
    "LABEL : 1 \" x 3.5 \"", "LABEL : 1.5\" x 3.5\"", "LABEL : 1 \" x 4 \"", "LABEL : 1.5 \" x 4 \"",
    "LABEL : 2 \" x 4 \"",
};

// The menu counts its rows from 0, so kMinRows is taken off going in and added coming out: 8 rows
// puts the bar on row 3, letter D, and Enter there gives 3 + 5 = 8 again. The dialog stays open
// for the caller to close.
int ChooseRows(int rows) {
  SetBackground(0);
  console::OpenDialog(4, 3, 15, 20, " ROW`s ", kDialogTitleAttr, kDialogFrameAttr);
  cp::ClearWindow();
  // One letter for each value from kMinRows to kMaxRows, sixteen in all; a wider range needs more
  // letters, or the loop below reads past the end.
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOP";
  for (int i = 0; i <= kMaxRows - kMinRows; ++i)
    console::WriteHotItem(3, i + 1, std::string(1, kLetters[static_cast<size_t>(i)]) + ".  " + std::to_string(i + kMinRows),
                          kItemAttr, kHotAttr);
  return console::MenuPickKeep(2, 1, 10, 16, rows - kMinRows, kBarMask, kLetters) + kMinRows;
}

// Also leaves its dialog open, on top of the one from ChooseRows.
LabelFont ChooseFont(LabelFont font) {
  console::OpenDialog(14, 5, 32, 8, " FONT ", kDialogTitleAttr, kDialogFrameAttr);
  cp::ClearWindow();
  console::WriteHotItem(3, 1, "A. STANDARD", kItemAttr, kHotAttr);
  console::WriteHotItem(3, 2, "B. CONDENSED", kItemAttr, kHotAttr);
  return static_cast<LabelFont>(console::MenuPickKeep(2, 1, 17, 2, static_cast<int>(font), kBarMask, "AB"));
}

void ChoosePort() {
  LabelSettings& s = labelSettings;
  SetBackground(0);
  console::OpenDialog(59, 15, 76, 18, " PORT ", kDialogTitleAttr, kDialogFrameAttr);
  cp::ClearWindow();
  console::WriteHotItem(5, 1, "A.   LPT1", kItemAttr, kHotAttr);
  console::WriteHotItem(5, 2, "B.   LPT2", kItemAttr, kHotAttr);
  s.portRow = console::MenuPickKeep(3, 1, 18, 2, s.portRow, kBarMask, "AB");
  // The name and the number both come from the menu row, so they keep meaning the same port.
  s.device = s.portRow == 0 ? "LPT1" : "LPT2";
  s.printer = s.portRow;
  console::CloseDialog();
  TryPrinterDevice();
}

}  // namespace

void ResetLabelSettings() { labelSettings = LabelSettings{}; }

std::string_view PrinterSetupFor(LabelSize size, LabelFont font) {
  bool condensed = size == LabelSize::A || size == LabelSize::B || font == LabelFont::Condensed;
  return condensed ? kCondensedSetup : kStandardSetup;
}

// Searches from the highest number down, so a printer set up on LPT2 alone still gives 2 and both
// ports are offered.
int CountPrinters() {
  cp::LoadSettings();
  for (int n = cp::kMaxPrinters; n >= 1; --n)
    if (cp::settings.printer[static_cast<size_t>(n - 1)].kind != cp::DeviceKind::Absent) return n;
  return 0;
}

void TryPrinterDevice() {
  int handle = cp::OpenPrinterDevice(labelSettings.device);
  if (handle >= 0) cp::ClosePrinterDevice(handle);
}

void ShowSelectedPanel() {
  LabelSettings& s = labelSettings;
  cp::SetWindow(2, 21, 25, 24);
  cp::SetTextAttr(kPanelAttr);
  cp::ClearWindow();
  cp::GotoXY(2, 2);
  if (s.target == OutputTarget::File)
    cp::WriteText("TARGET: " + labelLog.qslFileName);
  else
    cp::WriteText("TARGET: PRINTER (" + s.device + ")");
  cp::GotoXY(2, 3);
  // kSizeLines has entries for A to E only; F has to take this branch or the index would run past
  // the table.
  if (s.size == LabelSize::F) {
    cp::WriteText("LABEL : " + std::to_string(s.rows) + " ROW`s\r\n");
    cp::WriteText(std::string(" FONT  : ") + (s.font == LabelFont::Condensed ? "CONDENSED" : "STANDARD"));
  } else {
    cp::WriteText(kSizeLines[static_cast<size_t>(s.size)]);
  }
  s.printerSetup = std::string(PrinterSetupFor(s.size, s.font));
}

void ChooseLabelSize() {
  LabelSettings& s = labelSettings;
  cp::SetWindow(2, 13, 25, 18);
  // ESC gives back the row the menu started on. When that is F, the rows and font dialogs open all
  // the same.
  s.size = static_cast<LabelSize>(
      console::MenuPickKeep(2, 1, 23, 6, static_cast<int>(s.size), kBarMask, "ABCDEF"));
  if (s.size == LabelSize::F) {
    s.rows = ChooseRows(s.rows);
    s.font = ChooseFont(s.font);
    // One close for each dialog left open above, the font dialog first.
    console::CloseDialog();
    console::CloseDialog();
  }
  console::FlushKeyboard();
  SetBackground(1);
}

void ChooseDevice() {
  LabelSettings& s = labelSettings;
  cp::SetWindow(61, 13, 78, 14);
  s.target = static_cast<OutputTarget>(console::MenuPickKeep(3, 1, 18, 2, static_cast<int>(s.target), kBarMask, "AB"));
  if (s.target == OutputTarget::File) {
    // Made to exist now, so that a directory it cannot be written to shows
    // before the first label.
    cp::files::Append(labelLog.qslFileName, "");
  } else if (s.printerCount > 1) {
    ChoosePort();
  }
  SetBackground(1);
}

bool CheckPrinterReady() {
  if (cp::PrinterStatus(labelSettings.printer) == cp::kPrinterReady) return false;
  console::ShowErrorBox(" Printer error - ");
  return true;
}

}  // namespace labelprint
