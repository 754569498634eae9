/*
 * Counts points, squares and modes of the current band's QSOs into two globals, stats and
 * workedSquares. A new QSO is added by AddQsoToStatistics, while a changed QSO or a loaded log has
 * everything rebuilt from the table. Both ways go through CountRecord, which keeps their results
 * alike. The text functions work from these counters, the table and the activity ticks, and store
 * nothing.
 */
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"

#include <cmath>
#include <cstdio>

#include "console/platform/clock.h"
#include "korvant/data/qso.h"

namespace korvant {

Statistics stats;
WorkedSquareList workedSquares;
void ResetStatisticsState() {
  stats = Statistics{};
  workedSquares = WorkedSquareList{};
}

namespace {

namespace cp = console::platform;

using cp::kTicksPerHour;
constexpr uint32_t kTicksPerMinute = cp::kActivityTicksPerMinute;

std::string Right(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}
// Halves round away from zero, as every other number on the screen does
// (printf alone would give 2861/4 as 715.2).
std::string RightReal(double value, int width) {
  char buf[32];
  // 715.25 becomes 7152.5, rounds to 7153 and prints as 715.3.
  std::snprintf(buf, sizeof buf, "%*.1f", width, std::round(value * 10.0) / 10.0);
  return buf;
}

std::string FirstFour(const PText<6>& locator) { return Text(locator).substr(0, 4); }

void CountRecord(const QsoRecord& r, bool ssb) {
  if (r.points > static_cast<int>(stats.odxKm)) stats.odxKm = static_cast<uint16_t>(r.points);
  stats.totalScore += r.points;
  // IsNewSquare also adds the square to the list, so this call must run once for a record;
  // squaresWorked then keeps step with workedSquares.count.
  if (IsNewSquare(FirstFour(r.locator))) ++stats.squaresWorked;
  if (ssb)
    ++stats.ssbCount;
  else
    ++stats.cwCount;
}

void CountTable() {
  for (int i = 1; i < qsoTable.newNumber; ++i) {
    const QsoRecord& r = Qso(i);
    CountRecord(r, ModeIndexOf(r) == kSsb);
  }
}

}  // namespace

void ResetStatistics() {
  bool instant = stats.instantCheck;  // a setting, not a count
  stats = Statistics{};
  stats.instantCheck = instant;
  workedSquares = WorkedSquareList{};
}

bool IsNewSquare(std::string_view square) {
  std::string s(square.substr(0, 4));
  if (s.empty() || s == WipeMarker.substr(0, 4)) return false;
  int i = 0;
  // The entries in use lie without gaps from index 0, so a search that finds nothing ends on the
  // first free slot.
  while (i < workedSquares.count) {
    if (workedSquares.squares[static_cast<size_t>(i)] == s) return false;
    ++i;
  }
  // A full list records nothing more: the square is not counted either.
  if (i >= kMaxSquares) return false;
  workedSquares.squares[static_cast<size_t>(i)] = s;
  workedSquares.count = i + 1;
  return true;
}

// Adds to the running counts without a reset, so calling it twice for one QSO counts that QSO
// twice.
void AddQsoToStatistics(const QsoRecord& record) { CountRecord(record, qsoTable.modeIndex == kSsb); }

void RecountStatistics(int number, bool duplicate) {
  // The points must be zeroed before the recount, which sums what the records hold. A number
  // outside the logged QSOs changes no record, but the recount still runs.
  if (duplicate && number >= 1 && number < qsoTable.newNumber) Qso(number).points = 0;
  ResetStatistics();
  CountTable();
}

void CountLoadedLog() {
  ResetStatistics();
  CountTable();
}

std::string KmPerQsoText() {
  int qsos = stats.ssbCount + stats.cwCount;
  // Without a QSO the text is empty, which also avoids dividing by zero.
  if (qsos == 0) return {};
  return RightReal(static_cast<double>(stats.totalScore) / qsos, 6);
}

std::string QsoPerHourText(uint32_t activityTicks) {
  // Up to one hour the plain count stands for the rate, because dividing by a small part of an
  // hour would inflate it. After two hours, 20 logged QSOs give 10.0.
  if (activityTicks > kTicksPerHour) {
    double hours = static_cast<double>(activityTicks) / kTicksPerHour;
    return RightReal((qsoTable.newNumber - 1) / hours, 5);
  }
  return Right(stats.ssbCount + stats.cwCount, 5);
}

std::string ActivityTimeText(uint32_t activityTicks) {
  uint32_t hours = activityTicks / kTicksPerHour;
  // Both divisions cut off, so a minute shows once it is complete: 90 minutes read as 1h and 30m.
  uint32_t minutes = (activityTicks % kTicksPerHour) / kTicksPerMinute;
  return "ACT.TIME  " + Right(hours, 2) + "h" + Right(minutes, 2) + "m";
}

}  // namespace korvant
