/*
 * Moves a contest's log between the QSO table and its file, one file per band, holding fixed-size
 * binary records with no header. ChangeBand selects the band, makes sure its file exists and has
 * LoadLog fill a new table. StoreRecord then writes single records in place, while SaveLog
 * replaces the whole file. Records beyond the table's capacity wait in logFileState.overflow until
 * SaveLog puts them back, so a band must be loaded before it is saved.
 */
#include "korvant/core/logfile.h"

#include <algorithm>
#include <cstring>

#include "console/platform/files.h"
#include "korvant/core/parameters.h"

namespace korvant {

LogFileState logFileState;

namespace {

namespace files = console::platform::files;

// The view points into the record itself and is valid only as long as the record stays where it
// is.
std::string_view RecordBytes(const QsoRecord& r) {
  return {reinterpret_cast<const char*>(&r), kQsoRecordBytes};
}

}  // namespace

std::string LogFileName(std::string_view baseName, int bandIndex) {
  std::string name(baseName);
  name += '.';
  // An invalid band leaves the name ending in its dot.
  if (IsBandIndex(bandIndex)) name += BandAt(bandIndex).extension;
  return name;
}

std::string CurrentLogFileName() { return LogFileName(contest.baseName, contest.bandIndex); }

LogContents ParseLog(std::string_view bytes) {
  LogContents log;
  std::size_t whole = bytes.size() / kQsoRecordBytes;
  log.records.resize(whole);
  // Without a whole record data() may be null, which memcpy must not be given even for zero bytes.
  if (whole > 0) std::memcpy(log.records.data(), bytes.data(), whole * kQsoRecordBytes);
  log.strayBytes = bytes.size() % kQsoRecordBytes;
  return log;
}

std::optional<LogContents> ReadLogFile(std::string_view fileName) {
  std::optional<std::string> bytes = files::ReadAll(fileName);
  if (!bytes) return std::nullopt;
  return ParseLog(*bytes);
}

bool NeedsNotice(const LoadResult& r) { return r.recordsLoaded < r.recordsInFile || r.strayBytes > 0; }

std::string LoadNotice(const LoadResult& r, std::string_view fileName) {
  // One line short enough for a message box.
  std::string text = std::string(" ").append(fileName).append(":");
  if (r.recordsLoaded < r.recordsInFile) {
    text.append(" ").append(std::to_string(r.recordsInFile)).append(" QSOs, ");
    text.append(std::to_string(r.recordsLoaded)).append(" loaded;");
    text += r.strayBytes > 0 ? " " : " the rest stays in the file ";
  }
  if (r.strayBytes > 0) {
    text += r.recordsLoaded < r.recordsInFile ? "" : " last ";
    text += std::to_string(r.strayBytes) + " bytes are a QSO cut short, left out ";
  }
  return NeedsNotice(r) ? text : std::string{};
}

LoadResult LoadLog() {
  LoadResult result;
  // Records left from the previous band would otherwise be appended to this band's file by
  // SaveLog.
  logFileState.overflow.clear();
  if (std::optional<LogContents> log = ReadLogFile(CurrentLogFileName())) {
    result.fileFound = true;
    result.strayBytes = log->strayBytes;
    result.recordsInFile = static_cast<int>(log->records.size());
    result.recordsLoaded = std::min(result.recordsInFile, qsoTable.capacity);
    for (int i = 0; i < result.recordsInFile; ++i) {
      if (i < result.recordsLoaded)
        Qso(i + 1) = log->records[static_cast<std::size_t>(i)];
      else
        logFileState.overflow += RecordBytes(log->records[static_cast<std::size_t>(i)]);
    }
    // Work goes on in the mode of the last QSO loaded; with an empty log the mode stays as it was.
    if (result.recordsLoaded > 0) qsoTable.modeIndex = ModeIndexOf(Qso(result.recordsLoaded));
  }
  qsoTable.newNumber = result.recordsLoaded + 1;
  qsoTable.currentNumber = qsoTable.newNumber;
  QsoRecord& next = Qso(qsoTable.newNumber);
  // The default report depends on the mode, so this has to follow the choice of modeIndex above.
  SetText(next.rstSent, DefaultReport(qsoTable.modeIndex));
  SetText(next.rstRcvd, DefaultReport(qsoTable.modeIndex));
  return result;
}

// Records count from 1: record 3 starts after two record lengths. A k of 0 would wrap to a huge
// offset.
void StoreRecord(int k) {
  files::WriteAt(CurrentLogFileName(), static_cast<uint64_t>(k - 1) * kQsoRecordBytes, RecordBytes(Qso(k)));
}

void SaveLog() {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(qsoTable.newNumber) * kQsoRecordBytes + logFileState.overflow.size());
  // The record at newNumber is still being entered and is not saved.
  for (int k = 1; k < qsoTable.newNumber; ++k) bytes += RecordBytes(Qso(k));
  // QSOs that did not fit the table follow unchanged (the table is full
  // whenever there are any).
  bytes += logFileState.overflow;
  files::Replace(CurrentLogFileName(), bytes);
}

// An invalid band changes nothing and gives an empty result. The old band's table is not saved
// here, so that is up to the caller.
LoadResult ChangeBand(int bandIndex) {
  if (!IsBandIndex(bandIndex)) return {};
  contest.bandIndex = bandIndex;
  std::string name = CurrentLogFileName();
  if (!files::Exists(name)) files::CreateEmpty(name);
  // Must come before LoadLog, which fills in the records it finds but clears none.
  CreateRecordTable();
  return LoadLog();
}

}  // namespace korvant
