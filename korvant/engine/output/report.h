// The report file <name>.RE<band digit> (EVHF.RE2 on 144 MHz): one page on
// the current band with the station, the totals, the worked squares with
// their QSO counts, the countries and the ten longest QSOs.
#pragma once
#include <cstdint>
#include <string>

namespace korvant {

std::string ReportFileName();
// The report's text from the log, the statistics, the station texts of the
// log printing and the countries it counted; activityTicks as the panel's
// activity time (65535 an hour).
std::string ReportText(uint32_t activityTicks);
// Writes the file anew (the caller makes sure the log is not empty). The
// progress of the top-ten search is shown on the entry line. False when it
// could not be written and the operator went on without it (told in a box).
bool WriteReportFile();

}  // namespace korvant
