// The log of one band, <name>.<extension>: QsoRecords back to back, record
// k - 1 holding QSO k. Each completed QSO is written at its place (synced);
// at quit the whole log is written anew through a replace.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/qso.h"

namespace korvant {

// QSO numbers have four digits: no log holds more than 9999 QSOs, so a
// larger file (a cut-short record after them allowed for) is no log.
inline constexpr uint64_t kMaxLogFileBytes = uint64_t{9999} * kQsoRecordBytes + kQsoRecordBytes - 1;

std::string LogFileName(std::string_view baseName, int bandIndex);
// The log file of the current contest and band.
std::string CurrentLogFileName();

// A log file's bytes as records; bytes after the last whole record are
// counted, not read as a record.
struct LogContents {
  std::vector<QsoRecord> records;
  std::size_t strayBytes = 0;
  std::string stray;  // those bytes
};
LogContents ParseLog(std::string_view bytes);
// nullopt when the file does not exist.
std::optional<LogContents> ReadLogFile(std::string_view fileName);
// The same for a log the program can do without (another band's): nullopt
// with `failure` empty when it does not exist, set when it cannot be read.
std::optional<LogContents> TryReadLogFile(std::string_view fileName, std::string& failure);

// What loading found, for the caller to tell the operator.
struct LoadResult {
  bool fileFound = false;
  int recordsInFile = 0;        // whole records in the file
  int recordsLoaded = 0;        // into the table (at most its capacity)
  std::size_t strayBytes = 0;   // a cut-short last record
};
// Whether the operator must be told, and what ("" when all is well).
bool NeedsNotice(const LoadResult& r);
std::string LoadNotice(const LoadResult& r, std::string_view fileName);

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
LoadResult ChangeBand(int bandIndex);

}  // namespace korvant
