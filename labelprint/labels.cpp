#include "labelprint/labels.h"

#include <cerrno>
#include <vector>

#include "console/dialog.h"
#include "console/platform/fatal.h"
#include "console/platform/keyboard.h"
#include "console/platform/files.h"
#include "console/platform/printer.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "labelprint/logs.h"
#include "labelprint/operator.h"

namespace labelprint {

namespace {

namespace cp = console::platform;
using Lines = std::vector<std::string>;

constexpr std::string_view kMargin = "   ";
constexpr uint8_t kPreviewTitleAttr = 14, kPreviewFrameAttr = 13;

// The three forms of a label's text, each line with the three-blank margin
// that size F prints and every preview shows; the fixed sizes print them
// without it.
std::string Margined(std::string_view text) { return std::string(kMargin) + std::string(text); }

std::string ToRadio(const LabelValues& v) { return Margined("To radio :      " + v.call); }
std::string Confirming(const LabelValues& v) { return Margined("Confirming 2-way " + v.mode + " contact"); }
std::string WhenWhere(const LabelValues& v) {
  return Margined(v.date + " at " + v.time + "Z on " + v.band + " Mc  RST " + v.rst);
}
std::string Rig(const LabelValues& v) { return Margined("RIG :  " + v.tx); }
std::string Ant(const LabelValues& v) { return Margined("ANT :  " + v.ant); }
std::string Locator(const LabelValues& v) { return Margined("LOCATOR :  " + v.locator); }
std::string Greeting(const LabelValues& v) { return Margined("Vy 73 & GL de " + v.name + " - " + v.own); }

Lines Compact(const LabelValues& v) {
  return {ToRadio(v), Confirming(v), WhenWhere(v), Margined("RIG: " + v.tx + " ANT: " + v.ant), Locator(v),
          Greeting(v)};
}
Lines Medium(const LabelValues& v) {
  return {ToRadio(v), "", Confirming(v), WhenWhere(v), Rig(v), Ant(v), Locator(v), Greeting(v)};
}
Lines Tall(const LabelValues& v) {
  return {ToRadio(v),
          "",
          Margined("Confirming 2-way contact"),
          Margined("DATE  : " + v.date),
          Margined("TIME  : " + v.time + "Z"),
          Margined("BAND  : " + v.band + " Mc"),
          Margined("RS(T) : " + v.rst),
          Margined("MODE  : " + v.mode),
          Rig(v),
          Ant(v),
          Locator(v),
          Greeting(v)};
}

// The medium form without its empty second line: the seven lines of sizes
// A, B and D.
Lines Seven(const LabelValues& v) {
  Lines l = Medium(v);
  l.erase(l.begin() + 1);
  return l;
}

Lines Bare(Lines lines) {
  for (std::string& l : lines)
    if (l.starts_with(kMargin)) l.erase(0, kMargin.size());
  return lines;
}

Lines Padded(Lines lines, int total) {
  while (static_cast<int>(lines.size()) < total) lines.emplace_back();
  return lines;
}

// Each line ended; the last one too unless lastEnded is false.
std::string Joined(const Lines& lines, bool lastEnded = true) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || lastEnded) text += "\r\n";
  }
  return text;
}

std::string EmptyLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\r\n";
  return text;
}

Lines SizeFLines(const LabelValues& v, int rows) {
  if (rows <= 10) return Padded(Compact(v), rows);
  if (rows <= 15) return Padded(Medium(v), rows);
  return Padded(Tall(v), rows);
}

[[noreturn]] void PrinterFailed(std::string_view operation, int err) {
  cp::FatalIo(operation, labelSettings.device, err != 0 ? err : ENODEV);
}

}  // namespace

// Control bytes of a damaged log or operator file go out as blanks: an ESC
// in a call would be a printer command. Only the set-up bytes command it.
LabelValues ValuesOf(const korvant::QsoRecord& r, std::string_view bandLabel) {
  using console::BlankControlBytes;
  using korvant::Text;
  LabelValues v;
  v.call = BlankControlBytes(Text(r.call));
  v.mode = BlankControlBytes(Text(r.mode));
  v.date = BlankControlBytes(FormatQsoDate(Text(r.date)));
  v.time = BlankControlBytes(Text(r.time));
  v.band = BlankControlBytes(bandLabel);
  v.rst = BlankControlBytes(Text(r.rstSent));
  v.tx = BlankControlBytes(operatorData.tx);
  v.ant = BlankControlBytes(operatorData.ant);
  v.locator = BlankControlBytes(operatorData.locator);
  v.name = BlankControlBytes(operatorData.name);
  v.own = BlankControlBytes(operatorData.call);
  return v;
}

std::string FormatQsoDate(std::string_view date) {
  if (date.empty()) return {};
  if (date.size() < 6) return std::string(8, ' ');
  std::string d(date.substr(0, 2));
  d.append("-").append(date.substr(2, 2)).append("-").append(date.substr(4, 2));
  return d;
}

std::string LabelText(const LabelValues& v, LabelSize size, int rows) {
  switch (size) {
    case LabelSize::A:
      return Joined(Padded(Bare(Seven(v)), 8));
    case LabelSize::B:
    case LabelSize::D:
      return Joined(Padded(Bare(Seven(v)), 11));
    case LabelSize::C:
      return Joined(Padded(Bare(Compact(v)), 8));
    case LabelSize::E: {
      Lines l = Bare(Tall(v));
      l.erase(l.begin() + 1);
      return Joined(Padded(l, 15));
    }
    case LabelSize::F:
      break;
  }
  return Joined(SizeFLines(v, rows));
}

std::string PreviewText(const LabelValues& v, LabelSize size, int rows) {
  switch (size) {
    case LabelSize::A:
      return EmptyLines(1) + Joined(Seven(v));
    case LabelSize::B:
      return EmptyLines(2) + Joined(Medium(v)) + EmptyLines(2);
    case LabelSize::C:
      return EmptyLines(1) + Joined(Compact(v));
    case LabelSize::D:
      return EmptyLines(2) + Joined(Medium(v)) + EmptyLines(1);
    case LabelSize::E:
      return EmptyLines(3) + Joined(Tall(v)) + EmptyLines(1);
    case LabelSize::F:
      break;
  }
  // The label's text centred in its rows: the text of a 5-row label has
  // six lines, and the dialog's last line end then scrolls the first away.
  if (rows <= 10) return EmptyLines(rows > 6 ? (rows - 6) / 2 : 0) + Joined(Compact(v), false);
  if (rows <= 15) return EmptyLines((rows - 7) / 2) + Joined(Medium(v));
  return EmptyLines((rows - 12) / 2) + Joined(Tall(v));
}

PreviewBox PreviewBoxFor(LabelSize size, int rows, LabelFont font) {
  switch (size) {
    case LabelSize::A:
      return {16, 5, 64, 15, " V I E W   1 X 3.5 "};
    case LabelSize::B:
      return {16, 5, 64, 19, " V I E W   1.5 X 3.5 "};
    case LabelSize::C:
      return {10, 5, 70, 14, " V I E W  1 X 4 "};
    case LabelSize::D:
      return {10, 5, 70, 18, " V I E W  1.5 X 4 "};
    case LabelSize::E:
      return {10, 5, 70, 22, " V I E W  2 X 4 "};
    case LabelSize::F:
      break;
  }
  int top = (25 - rows) / 2;
  bool condensed = font == LabelFont::Condensed;
  return {condensed ? 10 : 15, top, condensed ? 70 : 65, top + rows + 1, " USER DEFINED "};
}

void PreviewLabel(bool wait) {
  const LabelSettings& s = labelSettings;
  PreviewBox box = PreviewBoxFor(s.size, s.rows, s.font);
  console::OpenDialog(box.x1, box.y1, box.x2, box.y2, box.title, kPreviewTitleAttr, kPreviewFrameAttr);
  cp::ClearWindow();
  cp::WriteText(PreviewText(ValuesOf(CurrentRecord(), labelLog.bandLabel), s.size, s.rows));
  if (!wait) return;
  cp::WaitForKey(-1);
  console::FlushKeyboard();
  console::CloseDialog();
}

void SendPrinterSetup() {
  // The status each byte answers is not looked at: readiness was checked
  // before the label.
  for (char b : labelSettings.printerSetup) cp::PrintByte(labelSettings.printer, static_cast<uint8_t>(b));
}

void PrintLabel() {
  const LabelSettings& s = labelSettings;
  std::string text = LabelText(ValuesOf(CurrentRecord(), labelLog.bandLabel), s.size, s.rows);
  if (s.target == OutputTarget::Printer) {
    SendPrinterSetup();
    errno = 0;
    int handle = cp::OpenPrinterDevice(s.device);
    if (handle < 0) PrinterFailed("open", errno);
    if (!cp::WritePrinterDevice(handle, text)) {
      int err = errno;
      cp::ClosePrinterDevice(handle);
      PrinterFailed("write", err);
    }
    if (int err = cp::ClosePrinterDevice(handle)) PrinterFailed("close", err);
    return;
  }
  // One synced append per label, its set-up line first: a crash loses at
  // most the label being printed.
  cp::files::Append(labelLog.qslFileName, s.printerSetup + "\r\n" + text);
  console::Beep(400, 200);
}

}  // namespace labelprint
