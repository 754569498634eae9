#include "korvant/state/bandlog.h"

#include <algorithm>

#include "console/platform/files.h"
#include "korvant/state/contest.h"
#include "korvant/state/loglock.h"
#include "korvant/data/parameters.h"
#include "korvant/state/qsotable.h"

namespace korvant {

LogFileState logFileState;
void ResetLogFileState() { logFileState = LogFileState{}; }

namespace {

namespace files = console::platform::files;

std::string_view RecordBytes(const QsoRecord& r) {
  return {reinterpret_cast<const char*>(&r), kQsoRecordBytes};
}

}  // namespace

std::string CurrentLogFileName() { return LogFileName(contest.baseName, contest.bandIndex); }

LoadResult LoadLog() {
  LoadResult result;
  logFileState.overflow.clear();
  logFileState.stray.clear();
  if (std::optional<LogContents> log = ReadLogFile(CurrentLogFileName())) {
    result.fileFound = true;
    result.strayBytes = log->strayBytes;
    logFileState.stray = std::move(log->stray);
    result.recordsInFile = static_cast<int>(log->records.size());
    result.recordsLoaded = std::min(result.recordsInFile, qsoTable.capacity);
    for (int i = 0; i < result.recordsInFile; ++i) {
      if (i < result.recordsLoaded)
        Qso(i + 1) = log->records[static_cast<std::size_t>(i)];
      else
        logFileState.overflow += RecordBytes(log->records[static_cast<std::size_t>(i)]);
    }
    if (result.recordsLoaded > 0) qsoTable.modeIndex = ModeIndexOf(Qso(result.recordsLoaded));
  }
  qsoTable.newNumber = result.recordsLoaded + 1;
  qsoTable.currentNumber = qsoTable.newNumber;
  QsoRecord& next = Qso(qsoTable.newNumber);
  SetText(next.rstSent, DefaultReport(qsoTable.modeIndex));
  SetText(next.rstRcvd, DefaultReport(qsoTable.modeIndex));
  return result;
}

void StoreRecord(int k) {
  files::WriteAt(CurrentLogFileName(), static_cast<uint64_t>(k - 1) * kQsoRecordBytes, RecordBytes(Qso(k)));
}

std::optional<std::string> TryStoreRecord(int k) {
  std::string name = CurrentLogFileName();
  // Held since the start or the band change; taken here when the log could
  // not be opened then (a link to nowhere the operator has mended since).
  if (!HoldsLogLock(name))
    if (std::optional<std::string> refusal = TakeLogLock(name)) return refusal;
  files::IoFailure f =
      files::TryWriteAt(name, static_cast<uint64_t>(k - 1) * kQsoRecordBytes, RecordBytes(Qso(k)));
  if (f) return files::IoErrorText(f, files::Resolve(name));
  return std::nullopt;
}

namespace {

std::string LogBytes() {
  // A new QSO whose store failed is still on the entry line: it is written
  // with the rest rather than lost with the program.
  int last = qsoTable.newNumber - 1;
  if (logFileState.failedStore == qsoTable.newNumber && !IsEmpty(Qso(qsoTable.newNumber).call)) ++last;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(last + 1) * kQsoRecordBytes + logFileState.overflow.size() +
                logFileState.stray.size());
  for (int k = 1; k <= last; ++k) bytes += RecordBytes(Qso(k));
  // QSOs that did not fit the table follow unchanged (the table is full
  // whenever there are any).
  bytes += logFileState.overflow;
  // They stood after every whole record of the file, and stay there.
  bytes += logFileState.stray;
  return bytes;
}

}  // namespace

void SaveLog() { files::Replace(CurrentLogFileName(), LogBytes()); }

std::optional<std::string> TrySaveLog() {
  std::string name = CurrentLogFileName();
  if (files::IoFailure f = files::TryReplace(name, LogBytes())) return files::IoErrorText(f, files::Resolve(name));
  return std::nullopt;
}

LoadResult LoadBandLog(int bandIndex) {
  if (!IsBandIndex(bandIndex)) return {};
  contest.bandIndex = bandIndex;
  CommitLogLock();
  logFileState.failedStore = 0;
  std::string name = CurrentLogFileName();
  if (!files::Exists(name)) files::CreateEmpty(name);
  CreateRecordTable();
  return LoadLog();
}

}  // namespace korvant
