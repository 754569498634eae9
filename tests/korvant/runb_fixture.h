// The set-up, log-window and command tests: a fresh contest (fresh_contest.h)
// and helpers that fill its log and read the log window.
#pragma once
#include <string>

#include "fresh_contest.h"
#include "korvant/state/qsotable.h"

namespace korvant::testing {

class RunBTest : public FreshContestTest {
 protected:
  // QSOs 1..n logged (call QX<n>, locator JN<n % 100>AA), the entry line on
  // the new QSO n + 1.
  static void LogQsos(int n) {
    for (int i = 1; i <= n; ++i) {
      QsoRecord& q = Qso(i);
      SetText(q.time, "1200");
      SetText(q.date, "060626");
      SetText(q.call, "QX" + std::to_string(i));
      SetText(q.rstSent, "59 ");
      SetText(q.rstRcvd, "59 ");
      SetText(q.serialRcvd, "001");
      SetText(q.mode, "SSB");
      std::string sq = std::to_string(10 + i % 90);
      SetText(q.locator, "JN" + sq + "AA");
      q.points = static_cast<int16_t>(i);
    }
    qsoTable.newNumber = n + 1;
    qsoTable.currentNumber = n + 1;
  }

  // The call shown on a log-window row (screen columns 9..22).
  static std::string CallOnRow(int row) {
    std::string s = hl::TextAt(9, 22, 9 + row);
    return s.substr(0, s.find(' '));
  }
  // The serial sent shown on a log-window row, as a number.
  static int NumberOnRow(int row) { return std::stoi(hl::TextAt(27, 30, 9 + row)); }

  static std::string ReadFile(const std::string& name) {
    return cp::files::ReadAll(name).value_or("<missing>");
  }
};

}  // namespace korvant::testing
