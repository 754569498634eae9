// The log of one band, <name>.<extension>: QsoRecords back to back, record
// k - 1 holding QSO k. The names and bytes of a log, for every program that
// reads one; the logger's own log (loaded into its table, written back at
// each QSO and at quit) is in bandlog.h.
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

}  // namespace korvant
