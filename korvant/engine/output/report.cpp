/*
 * Composes the one-page report on the current band from the log in memory, the statistics, the
 * contest data and the station texts in printInputs. ReportText counts the modes itself, writes
 * the head, and then has the squares, the countries and the ten longest QSOs added in that order.
 * The shared state is only read and has to belong to the current band already. Squares and top ten
 * are worked out from the whole log on each call, so nothing is carried over from one report to
 * the next.
 */
#include "korvant/engine/output/report.h"

#include <algorithm>
#include <vector>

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
#include "korvant/engine/output/printlog.h"

namespace korvant {

namespace {

constexpr uint32_t kTicksPerHour = 65535;
// With 1094 the largest remainder of an hour, 65534 ticks, gives minute 59; with 1092 it would
// give 60, and a time such as 01:60 could be printed.
constexpr uint32_t kTicksPerMinute = 1094;  // the report's minute, not the clock's 1092
constexpr int kTopCount = 10;
constexpr int kLongestListed = 5000, kShortestListed = 2;  // km
constexpr int kSquaresPerLine = 6, kCountriesPerLine = 5;

// 7 gives "07"; numbers of 100 and more keep all their digits.
std::string TwoDigits(uint32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Texts from the log and the files are cleaned of control bytes on their
// way out: the report is printed too.
std::string Line(std::string_view text) { return console::BlankControlBytes(text) + std::string(kLineEnd); }

// The received serial as the report prints it: blanks after the first
// character become "0", like the number sent.
std::string TopTenLine(int place, const QsoRecord& r) {
  // The points are printed as kilometres. Four columns are enough, since FindTopTen admits nothing
  // above 5000.
  return "    " + RightAligned(place, 2) + " " + Text(r.time) + " " + PadRight(Text(r.call), 13) + " " +
         Text(r.rstSent) + ZeroFilledNumber(Text(r.number)) + "  " + Text(r.rstRcvd) + " " +
         ZeroFilledNumber(Text(r.serialRcvd)) + " " + Text(r.mode) + " " + Text(r.locator) + " " +
         RightAligned(r.points, 4) + " km";
}

// The QSOs of the top ten, longest first and in log order among equals,
// and the last distance the search looked at (for its progress figure).
struct TopTen {
  std::vector<int> numbers;
  // Stays at the shortest distance when fewer than ten QSOs qualify, as the search then went all
  // the way down.
  int lastDistance = kShortestListed;
};
TopTen FindTopTen(int last) {
  std::vector<int> candidates;
  for (int j = 1; j <= last; ++j) {
    const QsoRecord& r = Qso(j);
    // Both limits are included: a QSO of 2 km or of 5000 km can be listed, one of 1 km or 5001 km
    // cannot.
    if (!IsWiped(r) && r.points >= kShortestListed && r.points <= kLongestListed) candidates.push_back(j);
  }
  // The candidates stand in log order, and only a stable sort keeps that order among equal
  // distances.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](int a, int b) { return Qso(a).points > Qso(b).points; });
  TopTen top;
  if (candidates.size() > static_cast<std::size_t>(kTopCount)) candidates.resize(kTopCount);
  top.numbers = candidates;
  // The search goes down from 5000 km and stops at the distance that
  // filled the list.
  if (top.numbers.size() == static_cast<std::size_t>(kTopCount)) top.lastDistance = Qso(top.numbers.back()).points;
  return top;
}

void AppendSquares(std::string& out, int last) {
  // Counted anew each time from the whole log, so that a second report
  // gives the same counts as the first.
  std::vector<int> counts(static_cast<std::size_t>(workedSquares.count), 0);
  for (int j = 1; j <= last; ++j) {
    // The first four characters name the square, so a locator JO62QM counts for JO62. A square
    // that is not in workedSquares is not counted.
    std::string square = Text(Qso(j).locator).substr(0, 4);
    for (int k = 0; k < workedSquares.count; ++k)
      if (workedSquares.squares[static_cast<std::size_t>(k)] == square) {
        ++counts[static_cast<std::size_t>(k)];
        break;
      }
  }
  out += "    ";
  for (int k = 0; k < workedSquares.count; ++k) {
    // Each square is cleaned by itself, since blanking the finished text would also wipe out the
    // line ends put between the squares.
    out += console::BlankControlBytes(workedSquares.squares[static_cast<std::size_t>(k)]) + " = " +
           RightAligned(counts[static_cast<std::size_t>(k)], 3) + "; ";
    if ((k + 1) % kSquaresPerLine == 0) out += std::string(kLineEnd) + "    ";
  }
  out += std::string(kLineEnd) + std::string(kLineEnd);
}

void AppendCountries(std::string& out) {
  // Without countries the heading is left out too, in step with the COUNTRIES line that ReportText
  // writes only for a count above 0.
  if (workedCountries.count == 0) return;
  out += Line("    COUNTRIES WKD :") + Line("    --------------") + "    ";
  for (int k = 0; k < workedCountries.count; ++k) {
    std::size_t slot = static_cast<std::size_t>(k);
    out += console::BlankControlBytes(workedCountries.codes[slot]) + " - " + RightAligned(workedCountries.counts[slot], 3) + ";   ";
    if ((k + 1) % kCountriesPerLine == 0) out += std::string(kLineEnd) + "    ";
  }
  out += std::string(kLineEnd) + std::string(kLineEnd);
}

}  // namespace

std::string ReportFileName() { return contest.baseName + ".RE" + std::to_string(contest.bandIndex); }

std::string ReportText(uint32_t activityTicks) {
  int last = qsoTable.newNumber - 1;
  int ssb = 0, cw = 0;
  for (int j = 1; j <= last; ++j) {
    const QsoRecord& r = Qso(j);
    if (IsWiped(r)) continue;
    // The whole text has to match: anything but exactly "SSB" counts as CW, an empty mode
    // included.
    if (Text(r.mode) == "SSB")
      ++ssb;
    else
      ++cw;
  }
  const Band& band = BandAt(contest.bandIndex);
  std::string first = last >= 1 ? DashedDate(Text(Qso(1).date)) : "";
  std::string final = last >= 1 ? DashedDate(Text(Qso(last).date)) : "";
  // The divisor is the number of all log entries, wiped ones included, and not ssb + cw. The cast
  // keeps the decimals, and the test avoids a division by zero on an empty log.
  double perQso = last >= 1 ? static_cast<double>(stats.totalScore) / last : 0.0;
  // 100000 ticks are 1 hour with 34465 left over, and 34465 / 1094 is 31, so the report shows
  // 01:31.
  std::string hours = TwoDigits(activityTicks / kTicksPerHour);
  std::string minutes = TwoDigits((activityTicks % kTicksPerHour) / kTicksPerMinute);
  const std::string hyphens = "    " + std::string(72, '-');

  std::string out;
  out += Line("    C O N T E S T   -    " + contest.contestName);
  out += Line("    CONTEST DATE    -    " + first + " -> " + final);
  out += Line("    CALL            -    " + contest.ownCall);
  out += Line("    LOCATOR         -    " + contest.ownLocator);
  // The label of band 8 gets a "1" in front here, so a change of that label in the band table must
  // be matched in this line.
  out += Line("    BAND            -    " + std::string(contest.bandIndex == 8 ? "1" : "") +
              std::string(band.mhzLabel) + " MHz");
  out += Line("    OPERATOR(s)     -    " + contest.operators);
  out += Line("    HOME ADR        -    " + contest.homeAddress);
  out += Line("    PORTABLE ADRESS -    " + contest.portableAddress);
  out += Line("    ASL             -    " + printInputs.height + " m");
  out += Line("    CLASS           -    " + contest.category);
  out += Line("    TOTAL QSO       -    " + std::to_string(ssb + cw));
  out += Line("    TOTAT SCORE     -    " + std::to_string(stats.totalScore));
  out += Line(hyphens);
  out += Line("    CW(Qso)    - " + RightAligned(cw, 4) + "         SSB(Qso)  - " + RightAligned(ssb, 4));
  out += Line("    WKD(Loc)   - " + RightAligned(stats.squaresWorked, 4) + "         ODX (km)  -  " +
              RightAligned(stats.odxKm, 4));
  out += Line("    km/QSO     - " + RealText(perQso, 7, 1) + "      WKD TIME  -  " + hours + ":" + minutes);
  if (workedCountries.count > 0) out += Line("    COUNTRIES  - " + RightAligned(workedCountries.count, 4));
  out += Line(hyphens);
  out += Line("    TX     :  " + printInputs.tx + "  " + printInputs.power + " W OUTP.");
  out += Line("    RX     :  " + printInputs.rx);
  out += Line("    ANT    :  " + printInputs.antenna);
  out += Line(std::string("    SOFT   :  KORVANT ver ") + kVersion);
  out += Line("    " + std::string(72, '='));
  out += Line("");
  out += Line("    LOCATORS WKD :");
  out += Line("    --------------");
  // Adds to the same text, straight after the heading; it makes its own indents and line ends and
  // closes with an empty line, so the next heading can follow directly.
  AppendSquares(out, last);
  AppendCountries(out);
  out += Line("    TOP_10 by DISTANCE :");
  out += Line("    ---------------------");
  // Holds fewer than ten numbers in a short log, and none in an empty one; the heading then stands
  // alone.
  TopTen top = FindTopTen(last);
  for (std::size_t k = 0; k < top.numbers.size(); ++k)
    out += Line(TopTenLine(static_cast<int>(k) + 1, Qso(top.numbers[k])));
  out += Line("    " + std::string(71, '='));
  return out;
}

double TopTenSearchedPercent() {
  // Searches anew, so it does not depend on ReportText having been called before.
  TopTen top = FindTopTen(qsoTable.newNumber - 1);
  // If the tenth QSO has 1001 km, 4000 of 5000 steps were needed, which is 80 per cent. A list
  // that is not filled ends at 2 km and gives 99.98, so 100 is not reached.
  return static_cast<double>(kLongestListed + 1 - top.lastDistance) / kLongestListed * 100.0;
}

}  // namespace korvant
