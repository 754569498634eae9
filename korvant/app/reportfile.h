// Writing the report file of report.h, its progress shown on the entry line.
#pragma once

namespace korvant {

// Writes the file anew (the caller makes sure the log is not empty). The
// progress of the top-ten search is shown on the entry line. False when it
// could not be written and the operator went on without it (told in a box).
bool WriteReportFile();

}  // namespace korvant
