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
// How far down from 5000 km the top-ten search had to look, in per cent of
// the way: the figure shown while the report is written.
double TopTenSearchedPercent();

}  // namespace korvant
