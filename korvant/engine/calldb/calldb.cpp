#include "korvant/engine/calldb/calldb.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/platform/fatal.h"
#include "console/platform/filelock.h"
#include "console/platform/files.h"
#include "console/platform/system.h"
#include "korvant/data/dbline.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"

namespace korvant {

CallLocDbState callLocDb;
LookupListState lookupList;
DatabaseSaveHooks databaseSaveHooks;
void ResetCallLocDbState() {
  callLocDb = CallLocDbState{};
  lookupList = LookupListState{};
  databaseSaveHooks = DatabaseSaveHooks{};
}

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr size_t kRecordBytes = 16;        // what one record takes of the memory
constexpr size_t kBandByte = calldb::kLineCallChars + calldb::kLineLocatorChars;  // index 14

std::string Padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string CallKeyOf(std::string_view call) { return Padded(call, calldb::kLineCallChars); }
std::string LocatorOf(std::string_view text) {
  if (text.size() <= calldb::kLineCallChars) return {};
  return std::string(text.substr(calldb::kLineCallChars, calldb::kLineLocatorChars));
}
uint8_t BandsOf(std::string_view text) {
  return text.size() > kBandByte ? static_cast<uint8_t>(text[kBandByte]) : 0;
}
// The field of `width` characters at `at` equals `want` (blank-filled to
// the width), a short line counting as blanks.
bool FieldIs(std::string_view text, size_t at, size_t width, std::string_view want) {
  for (size_t i = 0; i < width; ++i) {
    char have = at + i < text.size() ? text[at + i] : ' ';
    if (have != (i < want.size() ? want[i] : ' ')) return false;
  }
  return true;
}
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The records hold something only while allocated; mode OFF keeps a line
// count without them.
int LoadedCount() { return callLocDb.allocated ? callLocDb.count : 0; }

void AllocateRecords() {
  if (callLocDb.allocated) return;
  callLocDb.records.assign(static_cast<size_t>(callLocDb.capacity), CallLocRecord{});
  callLocDb.allocated = true;
}

void FreeRecords() {
  callLocDb.records = {};
  callLocDb.allocated = false;
  callLocDb.unloaded.clear();
}

// The band byte is a raw value: only call and locator are letters.
void UpperCaseFields(std::string& line) {
  for (size_t i = 0; i < line.size() && i < kBandByte; ++i)
    if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
}

void ReadRecords(std::string_view bytes) {
  callLocDb.count = 0;
  callLocDb.unloaded.clear();
  callLocDb.onDisk = std::string(bytes);
  const int limit = std::min(kMaxDbRecords, callLocDb.capacity);
  size_t pos = 0;
  while (callLocDb.count < limit) {
    std::optional<std::string> line = calldb::NextDbLine(bytes, pos);
    if (!line) return;
    if (!line->empty() && (*line)[0] == ';') continue;
    UpperCaseFields(*line);
    SetRecordText(callLocDb.records[static_cast<size_t>(callLocDb.count)], *line);
    ++callLocDb.count;
  }
  // No room for the rest: it goes back into the file untouched (a lone
  // end-of-file mark is no rest).
  size_t probe = pos;
  if (calldb::NextDbLine(bytes, probe)) callLocDb.unloaded = std::string(bytes.substr(pos));
}

// A line another station saved: the bands of a pair known here join it,
// a new pair is appended (behind the unloaded rest once the records are
// full).
void MergeLine(std::string line) {
  UpperCaseFields(line);
  for (int i = 0; i < callLocDb.count; ++i) {
    CallLocRecord& r = callLocDb.records[static_cast<size_t>(i)];
    std::string_view text = RecordText(r);
    if (text == line) return;
    if (text.size() != calldb::kLineChars || line.size() != calldb::kLineChars ||
        text.substr(0, kBandByte) != std::string_view(line).substr(0, kBandByte))
      continue;
    SetRecordText(r, line.substr(0, kBandByte) + static_cast<char>(BandsOf(text) | BandsOf(line)));
    return;
  }
  if (callLocDb.count < callLocDb.capacity) {
    SetRecordText(callLocDb.records[static_cast<size_t>(callLocDb.count)], line);
    ++callLocDb.count;
  } else {
    callLocDb.unloaded.append(line).append("\r\n");
  }
}

// Two stations of one contest directory each hold the file in memory; the
// one saving last must not write over what the other learnt. Lines the
// file had when it was read are ours to keep or delete.
void MergeOtherStations() {
  // A file that cannot be read now is no reason to lose this station's
  // records: the save goes on with them alone.
  files::IoFailure unreadable;
  std::optional<std::string> now = files::TryReadAll(kDatabaseFileName, unreadable, calldb::kMaxDbFileBytes);
  if (!now || *now == callLocDb.onDisk) return;
  std::vector<std::string> known = calldb::SplitDbLines(callLocDb.onDisk);
  std::sort(known.begin(), known.end());
  size_t pos = 0;
  while (std::optional<std::string> line = calldb::NextDbLine(*now, pos)) {
    if (line->empty() || (*line)[0] == ';' || std::binary_search(known.begin(), known.end(), *line)) continue;
    MergeLine(*line);
  }
}

std::string SaveFailure(int err) {
  return "I/O error " + std::to_string(err) + " (" + std::strerror(err) + ") in save of " +
         std::string(kDatabaseFileName);
}

}  // namespace

std::string_view RecordText(const CallLocRecord& r) {
  return std::string_view(r.text.data(), std::min<size_t>(r.length, r.text.size()));
}

void SetRecordText(CallLocRecord& r, std::string_view text) {
  r.length = static_cast<uint8_t>(std::min(text.size(), r.text.size()));
  r.text.fill(0);
  std::copy_n(text.data(), r.length, r.text.data());
}

std::string BandBits(uint8_t bands) {
  std::string bits;
  for (int k = 0; k < kBandCount; ++k) bits.push_back(bands & (1u << k) ? '1' : '0');
  return bits;
}

void OpenDatabase() {
  callLocDb = CallLocDbState{};
  callLocDb.capacity = static_cast<int>(std::min<size_t>(cp::LargestFreeBlock() / kRecordBytes, kMaxDbRecords));
  LoadDatabase(DbaseMode::AU);
  lookupList = LookupListState{};
}

std::string UnloadedNotice() {
  return " " + std::string(kDatabaseFileName) + ": lines after record " + std::to_string(callLocDb.count) +
         " are kept, not looked up ";
}

void LoadDatabase(DbaseMode mode) {
  std::optional<std::string> bytes = files::ReadAll(kDatabaseFileName, calldb::kMaxDbFileBytes);
  if (!bytes) {
    // A missing file starts empty; the first save writes it. Creating it
    // here would leave a file behind a start that is given up at the
    // contest-name prompt.
    AllocateRecords();
    return;
  }
  if (mode == DbaseMode::OFF) {
    callLocDb.count = static_cast<int>(calldb::SplitDbLines(*bytes, kMaxDbRecords).size());
    return;
  }
  AllocateRecords();
  ReadRecords(*bytes);
}

int SaveDatabase() {
  if (!callLocDb.allocated) return 0;
  // Without it, two stations quitting together both read the file before
  // either renames, and the second rename drops what the first learnt. A
  // lock that cannot be had is no reason to lose this station's records.
  cp::FileLock lock;
  (void)cp::LockFile(kDatabaseFileName, lock, kDatabaseLockWaitMs);
  MergeOtherStations();
  if (databaseSaveHooks.afterReadBack) databaseSaveHooks.afterReadBack();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(callLocDb.count) * (calldb::kLineChars + 2) + callLocDb.unloaded.size());
  for (int i = 0; i < callLocDb.count; ++i) {
    std::string_view text = RecordText(callLocDb.records[static_cast<size_t>(i)]);
    if (!text.empty() && text[0] == ';') continue;
    bytes.append(text).append("\r\n");
  }
  bytes += callLocDb.unloaded;
  const files::IoFailure f = files::TryReplace(kDatabaseFileName, bytes);
  cp::UnlockFile(lock);
  if (!f) {
    callLocDb.changed = false;
    callLocDb.onDisk = std::move(bytes);
  }
  return f.err;
}

std::optional<std::string> SaveDatabaseAtQuit() {
  if (!callLocDb.changed || contest.dbaseMode != DbaseMode::AU) return std::nullopt;
  if (int err = SaveDatabase()) return SaveFailure(err) + ": the database keeps its old contents";
  return std::nullopt;
}

std::vector<LookupMatch> LookUpCallLocators(std::string_view call) {
  const std::string key = CallKeyOf(call);
  ClearLookupList();
  lookupList.call = key;
  std::vector<LookupMatch> matches;
  const int n = LoadedCount();
  for (int i = 0; i < n; ++i) {
    std::string_view text = RecordText(callLocDb.records[static_cast<size_t>(i)]);
    if (text.find(key) == std::string_view::npos) continue;
    lookupList.found = true;
    std::string locator = LocatorOf(text);
    uint8_t bands = BandsOf(text);
    lookupList.proposed = TrimRight(locator);
    if (lookupList.count < kMaxLookupEntries) {
      lookupList.entries[static_cast<size_t>(lookupList.count)] = Padded(locator, 6) + static_cast<char>(bands);
      ++lookupList.count;
    }
    matches.push_back({std::move(locator), bands});
  }
  return matches;
}

std::optional<std::string> StepLookupLocator() {
  if (lookupList.count == 0) return std::nullopt;
  if (++lookupList.scrollIndex > lookupList.count) lookupList.scrollIndex = 1;
  std::string locator = lookupList.entries[static_cast<size_t>(lookupList.scrollIndex - 1)].substr(0, 6);
  lookupList.proposed = TrimRight(locator);
  return locator;
}

void ClearLookupList() {
  for (std::string& e : lookupList.entries) e.clear();
  lookupList.count = 0;
  lookupList.found = false;
  lookupList.call.clear();
  lookupList.proposed.clear();
}

std::string_view ProposedLocator() { return lookupList.proposed; }

std::string_view ProposedLocatorFor(std::string_view call) {
  if (lookupList.call.empty() || CallKeyOf(call) != lookupList.call) return {};
  return lookupList.proposed;
}

void AutoUpdate(std::string_view call, std::string_view locator, int band) {
  if (!callLocDb.allocated || !IsBandIndex(band)) return;
  const std::string key = CallKeyOf(call);
  const std::string loc = Padded(locator, calldb::kLineLocatorChars);
  const uint8_t bit = static_cast<uint8_t>(1u << (band - 1));
  // The database itself, not only the seven listed locators, tells whether
  // the pair is known: a dupe is not looked up, an older QSO may be
  // completed again, a call may have more than seven locators.
  for (int i = 0; i < callLocDb.count; ++i) {
    CallLocRecord& r = callLocDb.records[static_cast<size_t>(i)];
    std::string_view text = RecordText(r);
    if (!FieldIs(text, 0, calldb::kLineCallChars, key) ||
        !FieldIs(text, calldb::kLineCallChars, calldb::kLineLocatorChars, loc))
      continue;
    uint8_t bands = BandsOf(text);
    if (bands & bit) return;
    SetRecordText(r, key + loc + static_cast<char>(bands | bit));
    callLocDb.changed = true;
    return;
  }
  if (callLocDb.count >= callLocDb.capacity) return;
  std::string line = calldb::FormatDbLine(call, locator, bit);
  line.resize(calldb::kLineChars);
  SetRecordText(callLocDb.records[static_cast<size_t>(callLocDb.count)], line);
  ++callLocDb.count;
  callLocDb.changed = true;
}

void LearnLoggedQso(std::string_view call, std::string_view locator, int band) {
  if (contest.dbaseMode == DbaseMode::AU && !locator.empty() && locator != WipeMarker) AutoUpdate(call, locator, band);
  ClearLookupList();
}

std::vector<std::string> FindDatabaseHits(std::string_view text) {
  std::vector<std::string> hits;
  const int n = callLocDb.allocated ? callLocDb.count : 0;
  for (int i = 0; i < n && static_cast<int>(hits.size()) < kMaxSearchHits; ++i) {
    std::string_view record = RecordText(callLocDb.records[static_cast<size_t>(i)]);
    size_t at = record.find(text);
    if (at == 0 || at == 8) hits.emplace_back(record);
  }
  return hits;
}

void RemoveLastRecord() {
  const int n = LoadedCount();
  if (n == 0) return;
  CallLocRecord& last = callLocDb.records[static_cast<size_t>(n - 1)];
  callLocDb.changed = true;
  if (last.length == 0) last.length = 1;
  last.text[0] = ';';
  --callLocDb.count;
}

void ReloadDatabase(DbaseMode mode) {
  if (mode == DbaseMode::OFF) {
    FreeRecords();
    LoadDatabase(DbaseMode::OFF);
  } else {
    LoadDatabase(mode);
  }
}

}  // namespace korvant
