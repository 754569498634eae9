// The dbmerge program: its panel, the checks of the three names, the two
// compressions into DB1.TMP and DB2.TMP, the merge into the result file, the
// report, and the hand-over of each input name to its compressed version
// with the input kept under its .OLD name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/window.h"
#include "dbmerge/table.h"

namespace dbmerge {

inline constexpr size_t kMaxName = 12;
inline constexpr std::string_view kFirstTemp = "DB1.TMP";
inline constexpr std::string_view kSecondTemp = "DB2.TMP";
// How long a lock held by another process is waited for: a station saving
// CALL_LOC.DAT holds it for a read and a write.
inline constexpr int kLockWaitMs = 10000;

// True for a name that may be used for the result: the first 12 characters
// are not empty and hold none of the blank and ()*+,/:;<=>?[\].
bool IsValidFileName(std::string_view text);
// The input's name up to its first "." (all of it without one) + ".OLD",
// cut to 12 characters.
std::string BackupName(std::string_view name);

// done / total x 100 with 2 decimals in 5 columns, then " %".
std::string ProgressText(int done, int total);

enum class RunEnd {
  NamesMissing,  // fewer than three names
  TooManyNames,  // more than three: the panel alone
  NameRefused,   // "not allowed"
  InputMissing,  // "not found"
  InputTooLong,  // more lines than a table holds: refused before anything is written
  OverwriteDeclined,
  FileInUse,     // another process holds the lock of a file or of the temporaries
  MergeAborted,  // ESC during the merge
  Completed,
};

struct RunState {
  // names as the program uses them: upper case, at most 12 characters
  std::string file1, file2, file3;
  std::string backup1, backup2;
  // the panel, kept until the end
  console::WindowState beforePanel;
  std::vector<uint8_t> coveredCells;
  // tables, allocated once the names are accepted
  MergeTable first, second;
  int firstCount = 0, secondCount = 0;  // lines of DB1.TMP and DB2.TMP
  MergeCounts counts;
  int lockWaitMs = kLockWaitMs;  // tests shorten it
};
extern RunState run;

// One whole run on the command-line parameters (program name excluded):
// DrawPanel, then RunSteps. Leaves the panel with its last message on the
// screen; the caller ends the program with exit code 0. File errors end the
// program through Fatal.
RunEnd RunDbMerge(const std::vector<std::string>& params);
// Screen rows 2-11, the panel, as lines of text without trailing blanks:
// UTF-8, or the ASCII stand-ins of terminals without it. The terminal shows
// the program on a screen of its own that goes away at the end; printed
// after it, the panel stays in sight below the command as it did on the PC.
std::string PanelAsText(bool utf8);
// The cleared screen with the panel and its usage lines; empties the keyboard.
void DrawPanel();
// Everything after the panel: checks, compressions, merge, report, backups.
// Once the names are accepted, the run holds the lock of its temporaries
// (filelock.h; another dbmerge in the directory waits) and removes what a
// killed run left: DB1.TMP, DB2.TMP and the hidden temporaries of its
// replaces. From the first read of the inputs for the merge to the last
// rename it also holds the locks of the three files, which korvant takes to
// save CALL_LOC.DAT.
RunEnd RunSteps(const std::vector<std::string>& params);

}  // namespace dbmerge
