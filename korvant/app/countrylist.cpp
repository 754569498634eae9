#include "korvant/app/countrylist.h"

#include <string>

#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/qso.h"
#include "korvant/data/country.h"
#include "korvant/engine/output/outtext.h"

namespace korvant {

namespace cp = console::platform;

bool CountLogCountries(int column, int row) {
  ClearWorkedCountries();
  if (!cp::files::Exists(kCountryFileName)) return false;
  LoadCountryTable();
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
  int x = cp::WhereX(), y = cp::WhereY();
  if (cp::files::Exists(kCountryFileName)) {
    OpenCheckWindow();
    CountLogCountries(1, 1);
    cp::ClearWindow();
    for (int k = 0; k < workedCountries.count; ++k) {
      std::size_t slot = static_cast<std::size_t>(k);
      cp::WriteText("(" + workedCountries.codes[slot] + RightAligned(workedCountries.counts[slot], 3) + ")  ");
      if ((k + 1) % 6 == 0) cp::WriteText("\r\n");
    }
  }
  OpenLogWindow();
  cp::GotoXY(x, y);
  workedCountries.count = 0;
}

}  // namespace korvant
