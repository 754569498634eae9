/*
 * Tallies the log by country in workedCountries, which both functions share. The country table is
 * loaded for one pass and freed after it, so the tally must stand without it. The display function
 * runs that pass in the check window, prints the tally over the progress figure, then puts the log
 * window back.
 */
#include "korvant/app/countrylist.h"

#include <string>

#include "console/platform/screen.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/qso.h"
#include "korvant/data/country.h"
#include "korvant/engine/output/outtext.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace cp = console::platform;

namespace {

// The progress of a pass over the log: i * 100 / total in 4 columns with
// one decimal and the label ("% LOG"), at (column, row) of the current window.
void ShowProgress(int column, int row, int i, int total, std::string_view label) {
  double percent = total > 0 ? static_cast<double>(i) * 100.0 / static_cast<double>(total) : 0.0;
  cp::GotoXY(column, row);
  cp::WriteText(RealText(percent, 4, 1) + std::string(label));
}

}  // namespace

bool CountLogCountries(int column, int row) {
  ClearWorkedCountries();
  if (!LoadCountryTable()) return false;
  // newNumber is the QSO not yet logged, so the figure ends below 100: with newNumber 5 the last
  // one shown is 4 * 100 / 5 = 80.0.
  int total = qsoTable.newNumber;
  for (int i = 1; i < total; ++i) {
    const QsoRecord& r = Qso(i);
    if (!IsWiped(r)) CountWorkedCountry(CountryOfCall(Text(r.call)));
    ShowProgress(column, row, i, total, "% LOG");
  }
  FreeCountryTable();
  return true;
}

void ShowWorkedCountries() {
  // The cursor is read before the check window opens and set again once the log window is back.
  int x = cp::WhereX(), y = cp::WhereY();
  if (!CountryFilePath().empty()) {
    OpenCheckWindow();
    CountLogCountries(1, 1);
    cp::ClearWindow();
    for (int k = 0; k < workedCountries.count; ++k) {
      std::size_t slot = static_cast<std::size_t>(k);
      cp::WriteText("(" + workedCountries.codes[slot] + RightAligned(workedCountries.counts[slot], 3) + ")  ");
      // A three-letter code fills 10 columns, so six entries take 60 of the window's 61.
      if ((k + 1) % 6 == 0) cp::WriteText("\r\n");
    }
  }
  OpenLogWindow();
  cp::GotoXY(x, y);
  workedCountries.count = 0;
}

}  // namespace korvant
