/*
 * Builds the printed log of the current band as one text, a summary sheet followed by numbered
 * pages of QSOs. WriteSummaryAndLog wraps the caller's string in a Lines object, and both parts
 * write through it, so control bytes are blanked and line ends added in one place. The contest,
 * the QSO table, the statistics, the countries and printInputs are only read, and must already
 * describe the current band when it is called. The text is appended, so what the string held
 * before stays in front.
 */
#include "korvant/engine/output/printlog.h"

#include "console/platform/files.h"
#include "console/utility.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/data/version.h"
#include "korvant/data/country.h"
#include "korvant/engine/output/outtext.h"

namespace korvant {

// Shared with the report, which takes its station texts and the height from here; a reset empties
// them there as well.
PrintInputs printInputs;
void ResetPrintInputs() { printInputs = PrintInputs{}; }

namespace {

constexpr std::string_view kDashes = "  --------------------------------------------------------------------";
constexpr std::string_view kRule = "   --------------------------------------------------------------------";

// Every line's text is cleaned of control bytes: a call or a station text
// from a damaged file must not become a printer command. The form feed is
// the file's own.
struct Lines {
  // Refers to the caller's string, which must outlive this object. The methods can be const
  // because only that string changes.
  std::string& out;
  void operator()(std::string_view line = {}) const {
    out += console::BlankControlBytes(line);
    out += kLineEnd;
  }
  void FormFeed() const {
    // Added directly, because the blanking in the call operator would turn it into a blank.
    out += '\f';
    out += kLineEnd;
  }
  void Empty(int n) const {
    for (int i = 0; i < n; ++i) (*this)();
  }
};

void WriteSummary(const Lines& line, const console::platform::DateTime& today) {
  // newNumber is the number after the last QSO, so last is 0 for an empty log. Wiped QSOs keep
  // their numbers and are counted in it.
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
  // At width 35 PadRight gives exactly 35 columns, cutting longer texts, so that Power here and
  // Height below start in the same column.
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
  // Ends the sheet, so that the first log page starts on new paper.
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
  // The number appears twice: in the first column as stored, and behind the report sent with its
  // inner blanks as zeros, so "   7" follows "59" as "59 007". The received serial is printed as
  // stored.
  std::string s = " " + number + "  " + DashedDate(Text(r.date)) + "  " + Text(r.time) + " " + Text(r.mode) +
                  "  " + PadRight(Text(r.call), 13) + " " + Text(r.rstSent) + ZeroFilledNumber(number) + " " +
                  Text(r.rstRcvd) + " " + Text(r.serialRcvd) + " ";
  // The line of a wiped QSO stays in the log, so the numbers run on without a gap; the mark takes
  // the place of locator and points.
  if (IsWiped(r)) return s + "CANCELLED!";
  return s + Text(r.locator) + " " + RightAligned(r.points, 5);
}

void WritePages(const Lines& line) {
  // linesPerPage is 0 until the dialog has been used; the minimum then stands in, which also keeps
  // the remainder below from dividing by zero. The upper limit is not checked here.
  int perPage = printInputs.linesPerPage >= kMinLinesPerPage ? printInputs.linesPerPage : kMinLinesPerPage;
  // The summary sheet counts as page 1.
  int page = 2;
  WritePageHeader(line, page);
  int last = qsoTable.newNumber - 1;
  // An empty log gets a page header but no total.
  if (last < 1) return;
  long pageTotal = 0;
  for (int j = 1; j <= last; ++j) {
    const QsoRecord& r = Qso(j);
    line(LogLine(r));
    pageTotal += r.points;
    // With 30 lines a page, 65 QSOs fill pages 2 and 3 and leave five for page 4. When the last
    // QSO fills a page, one more page follows with a total of 0.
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

}  // namespace korvant
