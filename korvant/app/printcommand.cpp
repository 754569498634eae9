#include "korvant/app/printcommand.h"

#include <charconv>
#include <string>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "korvant/app/countrylist.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/reportfile.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/app/statuspanel.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/engine/output/report.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

constexpr std::size_t kTextWidth = 35, kNumberWidth = 4;

// The keyboard's plain line input: what is typed is echoed, Backspace takes
// the last character back, Enter ends. Keeps to the field's width, so that a
// long text never runs over the dialog's frame.
std::string ReadPlainLine(int column, int row, std::size_t maximum) {
  std::string text;
  cp::GotoXY(column, row);
  for (;;) {
    uint16_t code = console::ReadKeyCode();
    if (code == key::Enter) return text;
    if (code == key::Backspace) {
      if (text.empty()) continue;
      text.pop_back();
      cp::GotoXY(column + static_cast<int>(text.size()), row);
      cp::WriteText(" ");
      cp::GotoXY(column + static_cast<int>(text.size()), row);
    } else if (code >= ' ' && code < 256 && code != 127 && text.size() < maximum) {
      text += static_cast<char>(code);
      cp::WriteChar(static_cast<uint8_t>(code));
    }
  }
}

bool ReadLinesPerPage(std::string_view text, int& lines) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lines);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && lines >= kMinLinesPerPage &&
         lines <= kMaxLinesPerPage;
}

void AskStation() {
  const Band& band = BandAt(contest.bandIndex);
  console::OpenDialog(15, 7, 65, 23, " CONTEST  LOG  PRINTING " + std::string(band.bandLabel) + "HZ ", 10, 11);
  cp::ClearWindow();
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | 15));
  console::WriteAt(5, 2, "CONTEST NAME :");
  console::WriteAt(5, 4, "RIG DESCRIPTION");
  console::WriteAt(5, 5, "TX    :");
  console::WriteAt(5, 6, "PWR   :          W OUT");
  console::WriteAt(5, 7, "RX    :");
  console::WriteAt(5, 8, "A N T :");
  console::WriteAt(5, 9, "ASL (m):");
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | 1));
  cp::GotoXY(1, 10);
  cp::WriteText("   This is to certify that in the contest\r\n");
  cp::WriteText("   I have operated my station in accordance \r\n");
  cp::WriteText("   to the license resolution, contest rules\r\n");
  cp::WriteText("   and ham-spirit principle`s.");
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | 15));
  contest.contestName = ReadPlainLine(21, 2, kTextWidth);
  printInputs.tx = ReadPlainLine(15, 5, kTextWidth);
  printInputs.power = ReadPlainLine(15, 6, kNumberWidth);
  printInputs.rx = ReadPlainLine(15, 7, kTextWidth);
  printInputs.antenna = ReadPlainLine(15, 8, kTextWidth);
  printInputs.height = ReadPlainLine(15, 9, kNumberWidth);
  console::WriteAt(5, 14, "Lines  /  page     :       (range 30 - 70)");
  int lines = 0;
  do {
    console::WriteAt(23, 14, "   ");
  } while (!ReadLinesPerPage(ReadPlainLine(23, 14, 3), lines));
  printInputs.linesPerPage = lines;
  console::CloseDialog();
}

}  // namespace

bool PrintLog() {
  // A wipe of an older QSO leaves the running totals as they were: the
  // sheet's claims must add up to the pages printed from the table.
  CountLoadedLog();
  AskStation();
  OpenLogWindow();
  CountLogCountries(8, logWindow.entryRow);
  std::string file;
  WriteSummaryAndLog(file, cp::NowUtc());
  return ReplaceOrAsk(PrintFileName(), file);
}

void PrintLogCommand() {
  const bool printed = PrintLog();
  DrawStatisticsPanel();  // with the totals just counted, as printed
  std::string_view shortName = BandAt(contest.bandIndex).shortName;
  ShowMessageLine(19, std::string(printed ? "Contest log OK    -> " : "No contest log    -> ") + PrintFileName() + " ");
  if (qsoTable.newNumber == 1) {
    ShowMessageLine(20, std::string(shortName) + " log is empty - nothing to do!");
    return;
  }
  // The report stands on its own: it is made even without the print file.
  const bool reported = WriteReportFile();
  ShowMessageLine(20, std::string(shortName) + (reported ? " report created -> " : " no report      -> ") +
                          ReportFileName());
}

}  // namespace korvant
