// The ADIF export <name>.ADI of all eight bands' log files as they are on
// disk, for the import into general logbook programs.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/clock.h"

namespace korvant {

struct QsoRecord;

// Frequencies written for each BandIndex 1..8 (index 0 is band 1).
inline constexpr std::array<std::string_view, 8> kAdifSsbFrequencies{
    "00050.200", "00144.250", "00432.250", "01296.250", "02320.200", "03400.200", "05668.200", "10368.200"};
inline constexpr std::array<std::string_view, 8> kAdifCwFrequencies{
    "00050.090", "00144.050", "00432.050", "01296.050", "02320.050", "03400.050", "05668.050", "10368.050"};

std::string AdifFileName();  // <name>.ADI
// The header line, CR LF included.
std::string AdifHeader(std::string_view ownCall, const console::platform::DateTime& today);
// One QSO: its two lines and the empty line behind them.
std::string AdifRecord(const QsoRecord& r, int bandIndex);
// The whole file from the log files of the current contest, and one line
// for each log that was left out in whole or in part (a log that cannot be
// read, one whose last record is cut short).
struct AdifExport {
  std::string text;
  std::vector<std::string> leftOut;
};
AdifExport BuildAdif(const console::platform::DateTime& today);
std::string AdifText(const console::platform::DateTime& today);
}  // namespace korvant
