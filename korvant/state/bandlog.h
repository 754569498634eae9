// The log of the logger's current contest and band: loaded into the QSO
// table, each completed QSO written at its place (synced), and at quit the
// whole log written anew through a replace. The log is held under its lock
// (loglock.h) while it is the current band's; the label printer and the EDI
// converter only read logs (logfile.h) and link none of this.
#pragma once
#include <optional>
#include <string>

#include "korvant/data/logfile.h"

namespace korvant {

// The log file of the current contest and band.
std::string CurrentLogFileName();

struct LogFileState {
  // Whole records the file held beyond the table's capacity: kept and
  // written back by SaveLog so that a small table never loses QSOs.
  std::string overflow;
  // The bytes after the last whole record (a cut-short write): no QSO to
  // load, but perhaps the most of one, so SaveLog writes them back behind
  // the records rather than destroy them.
  std::string stray;
  // The new QSO whose store failed (0: none): it keeps its time when it is
  // tried again, and SaveLog writes it too while it is still on the line.
  int failedStore = 0;
};
extern LogFileState logFileState;
void ResetLogFileState();

// Reads the current band's log into the table (already created): NewNumber
// and CurrentNumber become records loaded + 1, ModeIndex the last QSO's
// mode, the new QSO's reports the mode's default. The statistics are the
// caller's: recount them from the table afterwards.
LoadResult LoadLog();
// Writes QSO k (1-based) at record k - 1, creating the file when missing.
void StoreRecord(int k);
// The same for the contest: the band's log is held first (loglock.h) and a
// failure is returned as the text for the operator, the file unchanged.
std::optional<std::string> TryStoreRecord(int k);
// Writes the file anew with QSOs 1..NewNumber-1 (and any overflow and
// stray bytes).
void SaveLog();
std::optional<std::string> TrySaveLog();
// The file and table work of a band change: BandIndex = b, the band's log
// created empty when missing (its lock, when taken with TakeNextLogLock,
// becomes the held one), the table created anew and the log loaded.
// The caller stops CW sending first and afterwards clears and recounts the
// statistics and redraws the panels.
LoadResult LoadBandLog(int bandIndex);

}  // namespace korvant
