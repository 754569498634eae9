// The PRINTLOG command: the station dialog, the print file of printlog.h and
// the report file behind it.
#pragma once

namespace korvant {

// The dialog, the country count and the print file; false when the file
// could not be written and the operator went on without it (told in a box).
bool PrintLog();
// PRINTLOG: the print file, its message line, then the report file (or the
// empty-log message). A file that cannot be written is told and the
// contest goes on.
void PrintLogCommand();

}  // namespace korvant
