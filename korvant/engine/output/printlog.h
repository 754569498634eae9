// The printed log of the current band: the summary sheet with the station
// texts the PRINTLOG dialog asked for and the log pages with their page
// totals, the text of the print file <name>.<shortName> (EVHF.70C).
#pragma once
#include <string>
#include <string_view>

#include "console/platform/clock.h"

namespace korvant {

// What the dialog asks; kept for the rest of the run (the contest title is
// the contest parameters' contestName and is saved with them).
struct PrintInputs {
  std::string tx;       // at most 35 characters
  std::string power;    // W, at most 4
  std::string rx;       // at most 35
  std::string antenna;  // at most 35
  std::string height;   // m above sea level, at most 4
  int linesPerPage = 0; // 30..70 once asked
};
extern PrintInputs printInputs;
void ResetPrintInputs();

inline constexpr int kMinLinesPerPage = 30, kMaxLinesPerPage = 70;

std::string PrintFileName();  // <name>.<shortName> of the current band

// Appends the summary sheet and the log pages of QSOs 1..NewNumber-1 to
// `file`, dated `today`.
void WriteSummaryAndLog(std::string& file, const console::platform::DateTime& today);

}  // namespace korvant
