#include "korvant/engine/output/printlog.h"

#include <charconv>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/app/filefaults.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/data/statistics.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/data/version.h"
#include "korvant/data/country.h"
#include "korvant/app/countrylist.h"
#include "korvant/engine/output/outtext.h"
#include "korvant/engine/output/report.h"
#include "korvant/app/reportfile.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

PrintInputs printInputs;

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

constexpr std::string_view kDashes = "  --------------------------------------------------------------------";
constexpr std::string_view kRule = "   --------------------------------------------------------------------";
constexpr std::size_t kTextWidth = 35, kNumberWidth = 4;

// Every line's text is cleaned of control bytes: a call or a station text
// from a damaged file must not become a printer command. The form feed is
// the file's own.
struct Lines {
  std::string& out;
  void operator()(std::string_view line = {}) const {
    out += console::BlankControlBytes(line);
    out += kLineEnd;
  }
  void FormFeed() const {
    out += '\f';
    out += kLineEnd;
  }
  void Empty(int n) const {
    for (int i = 0; i < n; ++i) (*this)();
  }
};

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

void WriteSummary(const Lines& line, const console::platform::DateTime& today) {
  int last = qsoTable.newNumber - 1;
  // An empty log has no first or last contact to date the contest with.
  std::string first = last >= 1 ? DashedDate(Text(Qso(1).date)) : "";
  std::string final = last >= 1 ? DashedDate(Text(Qso(last).date)) : "";
  line.Empty(4);
  line("        " + contest.contestName);
  line(kRule);
  line("        CONTEST MANAGER");
  line.Empty(2);
  line("    Call sign...................        Locator........................");
  line();
  line("    Section  ...................        Claimed score..................");
  line();
  line("    Number of contacts...............   Correction.....................");
  line();
  line("                                        Final score....................");
  line();
  line(kRule);
  line.Empty(4);
  line("   CONTEST PARTICIPANT");
  line();
  line("   Contest date: " + first + " til " + final + "   Call sign used: " + contest.ownCall);
  line("   Locator: " + contest.ownLocator);
  line();
  line("   Location of station: ");
  line("   Portable:  " + contest.portableAddress);
  line();
  line("   Section:  " + contest.category);
  line();
  line("   Band:     " + std::string(BandAt(contest.bandIndex).bandLabel) + "Hz");
  line();
  line("   Name first operator: " + contest.operators + "     Call sign:");
  line();
  line("   Adress: " + contest.homeAddress);
  line();
  line("   Other operators:");
  line();
  line("   Station");
  line("  =========");
  line("   TX         : " + PadRight(printInputs.tx, 35) + "  Power: " + printInputs.power + " W");
  line("   RX         : " + PadRight(printInputs.rx, 35));
  line("   Antenna(s) : " + PadRight(printInputs.antenna, 35) + "  Height: " + printInputs.height + " m (asl)");
  line(std::string("   Software   : KORVANT ") + kVersion);
  line();
  line("   Claimed score: " + RightAligned(stats.totalScore, 7) + "            Best DX  : " +
       std::to_string(stats.odxKm) + " km");
  line("   Numbers of Contacts: " + RightAligned(last, 4) + "         Countries: " +
       RightAligned(workedCountries.count, 2) + "   LOC SQR: " + std::to_string(stats.squaresWorked));
  line.Empty(3);
  line("   Declaration:");
  line();
  line("   I  herby  certify  that  this  station  was  operated within the rules");
  line("   and  spirit of the contest  and within  the terms of the license.");
  line.Empty(2);
  line("   Date: " + std::to_string(today.day) + "-" + std::to_string(today.month) + "-" +
       std::to_string(today.year) + "       Signature (first operator) .......................");
  line.FormFeed();
}

void WritePageHeader(const Lines& line, int page) {
  line();
  line("   BAND : " + std::string(BandAt(contest.bandIndex).bandLabel) + "Hz               PAGE : " +
       std::to_string(page));
  line.Empty(2);
  line("   Nr    DATE     UTC MO    CALL          Rs  NRs Rr  NRr  LOC  POINTS");
  line(kDashes);
}

void WritePageTotal(const Lines& line, long total) {
  line(kDashes);
  line("                                                    This page :  " + RightAligned(total, 5));
}

std::string LogLine(const QsoRecord& r) {
  std::string number = Text(r.number);
  std::string s = " " + number + "  " + DashedDate(Text(r.date)) + "  " + Text(r.time) + " " + Text(r.mode) +
                  "  " + PadRight(Text(r.call), 13) + " " + Text(r.rstSent) + ZeroFilledNumber(number) + " " +
                  Text(r.rstRcvd) + " " + Text(r.serialRcvd) + " ";
  if (IsWiped(r)) return s + "CANCELLED!";
  return s + Text(r.locator) + " " + RightAligned(r.points, 5);
}

void WritePages(const Lines& line) {
  int perPage = printInputs.linesPerPage >= kMinLinesPerPage ? printInputs.linesPerPage : kMinLinesPerPage;
  int page = 2;
  WritePageHeader(line, page);
  int last = qsoTable.newNumber - 1;
  if (last < 1) return;
  long pageTotal = 0;
  for (int j = 1; j <= last; ++j) {
    const QsoRecord& r = Qso(j);
    line(LogLine(r));
    pageTotal += r.points;
    if (j % perPage == 0) {
      WritePageTotal(line, pageTotal);
      pageTotal = 0;
      line.FormFeed();
      WritePageHeader(line, ++page);
    }
  }
  WritePageTotal(line, pageTotal);
}

}  // namespace

std::string PrintFileName() {
  return contest.baseName + "." + std::string(BandAt(contest.bandIndex).shortName);
}

void WriteSummaryAndLog(std::string& file, const console::platform::DateTime& today) {
  Lines line{file};
  WriteSummary(line, today);
  WritePages(line);
}

bool PrintLog() {
  // A wipe of an older QSO leaves the running totals as they were: the
  // sheet's claims must add up to the pages printed from the table.
  CountLoadedLog();
  AskStation();
  OpenLogWindow();
  CountLogCountries(8, LogWindow.entryRow);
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
