/*
 * Names a band's log file, turns its bytes into QsoRecords and words the notice about a log that
 * did not load whole. Both readers fetch the bytes and pass them to ParseLog; they differ in that
 * TryReadLogFile hands a read failure back as text.
 */
#include "korvant/data/logfile.h"

#include <cstring>

#include "console/platform/files.h"
#include "korvant/data/parameters.h"

namespace korvant {

namespace {

namespace files = console::platform::files;

}  // namespace

std::string LogFileName(std::string_view baseName, int bandIndex) {
  std::string name(baseName);
  name += '.';
  if (IsBandIndex(bandIndex)) name += BandAt(bandIndex).extension;
  return name;
}

LogContents ParseLog(std::string_view bytes) {
  LogContents log;
  std::size_t whole = bytes.size() / kQsoRecordBytes;
  // The records are sized first and then filled by one copy, so the layout of QsoRecord must be
  // that of the file. Integer division leaves a cut-short record out of whole; its bytes go to
  // stray.
  log.records.resize(whole);
  if (whole > 0) std::memcpy(log.records.data(), bytes.data(), whole * kQsoRecordBytes);
  log.strayBytes = bytes.size() % kQsoRecordBytes;
  log.stray = std::string(bytes.substr(whole * kQsoRecordBytes));
  return log;
}

std::optional<LogContents> ReadLogFile(std::string_view fileName) {
  std::optional<std::string> bytes = files::ReadAll(fileName, kMaxLogFileBytes);
  if (!bytes) return std::nullopt;
  return ParseLog(*bytes);
}

std::optional<LogContents> TryReadLogFile(std::string_view fileName, std::string& failure) {
  files::IoFailure f;
  std::optional<std::string> bytes = files::TryReadAll(fileName, f, kMaxLogFileBytes);
  failure = f ? files::IoErrorText(f, files::Resolve(fileName)) : std::string{};
  if (!bytes) return std::nullopt;
  return ParseLog(*bytes);
}

bool NeedsNotice(const LoadResult& r) { return r.recordsLoaded < r.recordsInFile || r.strayBytes > 0; }

// With 40 stray bytes alone the text ends "last 40 bytes are a QSO cut short, kept at the end";
// when records were left out too, the counts come first and "last" is dropped.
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
    text += std::to_string(r.strayBytes) + " bytes are a QSO cut short, kept at the end ";
  }
  return NeedsNotice(r) ? text : std::string{};
}

}  // namespace korvant
