#include "dbmerge/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "console/dialog.h"
#include "console/platform/clock.h"
#include "console/platform/cp437.h"
#include "console/platform/fatal.h"
#include "console/platform/filelock.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/platform/terminal.h"
#include "console/utility.h"
#include "korvant/data/dbline.h"

namespace dbmerge {

RunState run;

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr uint8_t kPanelAttr = 0x2F;  // white on green
constexpr uint8_t kTitleAttr = 0x21;  // blue on green
constexpr uint8_t kRule = 196;        // ─
constexpr int kInsideWidth = 49;
constexpr int kMessageRow = 8;
constexpr int kProgressColumn = 32;
constexpr uint8_t kEsc = 27;

constexpr std::string_view kForbidden = " ()*+,/:;<=>?[\\]";

// The screen is shown at most this often while a pass runs, and keys are
// looked at at most this often during the merge: a full table has 16000
// progress steps, and showing the screen for each would cost more than the
// whole merge.
constexpr uint64_t kPresentEveryMs = 40;
constexpr uint64_t kKeyCheckEveryMs = 20;

struct ProgressState {
  std::string shown;         // progress text now on the screen
  uint64_t presentedAt = 0;  // ms, monotonic
  uint64_t keysSeenAt = 0;   // ms, monotonic
  bool keysSeen = false;     // keys looked at once in this merge
};
ProgressState progress;

void WriteAtCursor(int x, int y, std::string_view text) {
  cp::GotoXY(x, y);
  cp::WriteText(text);
}

void BlankMessage(int row) { WriteAtCursor(5, row, std::string(40, ' ')); }

void ShowProgress(int done, int total) {
  std::string text = ProgressText(done, total);
  if (progress.shown != text) {
    progress.shown = text;
    WriteAtCursor(kProgressColumn, kMessageRow, text);
  }
  uint64_t now = cp::MonotonicMs();
  if (now - progress.presentedAt >= kPresentEveryMs) {
    progress.presentedAt = now;
    cp::Present();
  }
}

bool NeverStop() { return false; }

// Waiting keys are read and dropped; an ESC among them stops the merge.
bool EscPressed() {
  uint64_t now = cp::MonotonicMs();
  if (progress.keysSeen && now - progress.keysSeenAt < kKeyCheckEveryMs) return false;
  progress.keysSeen = true;
  progress.keysSeenAt = now;
  // A whole merge may take less than the wait for an escape sequence.
  cp::terminal::TakeLoneEscAtOnce(true);
  bool esc = false;
  while (!esc && cp::KeyPressed()) {
    uint8_t ch = cp::ReadKey();
    if (ch == 0)
      cp::ReadKey();  // the scan code of an extended key
    else
      esc = ch == kEsc;
  }
  cp::terminal::TakeLoneEscAtOnce(false);
  return esc;
}

constexpr ProgressSink kCompressSink{ShowProgress, NeverStop};
constexpr ProgressSink kMergeSink{ShowProgress, EscPressed};

void StartPass() {
  progress = ProgressState{};
  progress.presentedAt = cp::MonotonicMs();
}

// The program's last words: the message on the panel's message row, then
// the whole screen as window with the cursor below the panel.
void EndWithMessage(std::string_view message) {
  WriteAtCursor(8, kMessageRow, message);
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::GotoXY(1, 13);
  console::SetCursorNormal();
  cp::Present();
}

std::string NotAllowed(std::string_view name) {
  return "Error - file " + std::string(name) + " not allowed!";
}

// A name whose use would overwrite or delete a file the operator still
// wants: the result on an input or on a backup (replaced at the end), an
// input on a temporary file (written before that input is read), an input
// that is its own backup, or two inputs sharing one backup (the second
// would replace the first). Returns the name to refuse, or empty.
std::string ConflictingName() {
  auto isTemp = [](const std::string& n) { return n == kFirstTemp || n == kSecondTemp; };
  const std::string& f1 = run.file1;
  const std::string& f2 = run.file2;
  const std::string& f3 = run.file3;
  if (f3 == f1 || f3 == f2 || f3 == run.backup1 || f3 == run.backup2 || isTemp(f3)) return f3;
  if (isTemp(f1) || f1 == run.backup1 || f1 == run.backup2) return f1;
  if (isTemp(f2) || f2 == run.backup2 || f2 == run.backup1 || run.backup1 == run.backup2) return f2;
  return {};
}

// Y (or any key but N, Enter and ESC) lets the result be replaced.
bool OverwriteAccepted() {
  std::string question = " File " + run.file3 + " exist! Overwrite? Y/N";
  WriteAtCursor(5, kMessageRow, question);
  cp::GotoXY(5 + static_cast<int>(question.size()) - 1, kMessageRow);
  uint8_t answer = static_cast<uint8_t>(
      console::UpCaseText(std::string(1, static_cast<char>(cp::ReadKey())))[0]);
  if (answer == 0) cp::ReadKey();  // the rest of an extended key, which is an answer too
  // ESC is the way out everywhere else in this program; here it must not
  // mean "replace the file".
  return answer != 13 && answer != 'N' && answer != kEsc;
}

std::string ReadInput(const std::string& name) {
  std::optional<std::string> bytes = files::ReadAll(name, korvant::calldb::kMaxDbFileBytes);
  if (!bytes) cp::FatalIo("read", name, ENOENT);
  return *bytes;
}

void CompressDatabase(const std::string& input, std::string_view temp) {
  ReadTable(ReadInput(input), run.first);
  StartPass();
  CompressTable(run.first, run.second, kCompressSink);
  files::Replace(temp, FormatTable(run.second));
}

void ClearTables() {
  ClearTable(run.first);
  ClearTable(run.second);
}

void WriteReport() {
  for (int row : {4, 5, 6, 8}) BlankMessage(row);
  WriteAtCursor(9, 4,
                "File   " + run.file1 + " = " + std::to_string(run.firstCount) + " rec. => " +
                    std::to_string(run.counts.firstUnmatched));
  WriteAtCursor(9, 5,
                "File   " + run.file2 + " = " + std::to_string(run.secondCount) + " rec. => " +
                    std::to_string(run.counts.secondUnmatched));
  WriteAtCursor(13, 6, "Compressed records = " + std::to_string(run.counts.merged));
  WriteAtCursor(12, 8, "Result " + run.file3 + " = " + std::to_string(run.counts.written) + " rec");
}

// Each input goes to its backup name and its compressed version takes the
// input's name. Either all four moves happen or, when one fails, the ones
// done are undone, so that the inputs are where they were; then the failure
// ends the program.
void ReplaceInputs() {
  // The compressed versions take the names the inputs have on disk, so that
  // a.dat stays a.dat.
  const std::string disk1 = files::Resolve(run.file1);
  const std::string disk2 = files::Resolve(run.file2);
  struct Move {
    std::string from, to;
  };
  const Move moves[] = {{disk1, run.backup1},
                        {disk2, run.backup2},
                        {std::string(kFirstTemp), disk1},
                        {std::string(kSecondTemp), disk2}};
  // A backup from an earlier run is replaced by the rename itself, so that
  // it is only gone once the input has taken its place.
  for (size_t k = 0; k < std::size(moves); ++k) {
    int err = files::TryRename(moves[k].from, moves[k].to);
    if (err == 0) continue;
    for (size_t u = k; u-- > 0;) {
      int undoErr = files::TryRename(moves[u].to, moves[u].from);
      if (undoErr != 0) cp::FatalIo("rename back", moves[u].to, undoErr);
    }
    cp::FatalIo("rename", moves[k].from, err);
  }
}

// The locks a run holds, dropped (their files removed) however it ends.
struct HeldLocks {
  std::vector<cp::FileLock> locks;
  HeldLocks() = default;
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;
  ~HeldLocks() {
    for (cp::FileLock& lock : locks) cp::UnlockFile(lock);
  }
};

// Takes the lock of each name, in the order of their lock files so that two
// runs never wait for each other crosswise. Returns the name whose lock
// another process still holds after the wait, or empty. A lock file that
// cannot be made (a read-only directory) is no reason to stop: the run's
// own writes then tell what is wrong.
std::string TakeLocks(std::vector<std::string> names, HeldLocks& held) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return cp::LockFileName(a) < cp::LockFileName(b);
  });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && cp::LockFileName(names[i]) == cp::LockFileName(names[i - 1])) continue;
    cp::FileLock lock;
    files::IoFailure f = cp::LockFile(names[i], lock, run.lockWaitMs);
    if (f.err == EWOULDBLOCK) return names[i];
    if (!f) held.locks.push_back(lock);
  }
  return {};
}

// What a run killed half-way left: its two temporaries, and the hidden
// ones of a replace it was in.
void RemoveStaleFiles() {
  for (std::string_view temp : {kFirstTemp, kSecondTemp})
    for (const std::string& name : files::Find(temp))  // regular files only
      if (int err = files::TryRemove(name)) cp::FatalIo("delete", name, err);
  files::RemoveStaleTemporaries();
}

std::string InUse(std::string_view name) { return "Error - file " + std::string(name) + " in use!"; }

}  // namespace

std::string ProgressText(int done, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.2f %%", 100.0 * done / total);
  return text;
}

bool IsValidFileName(std::string_view text) {
  text = text.substr(0, kMaxName);
  return !text.empty() && text.find_first_of(kForbidden) == std::string_view::npos;
}

std::string BackupName(std::string_view name) {
  std::string backup(name.substr(0, name.find('.')));
  backup += ".OLD";
  return backup.substr(0, kMaxName);
}

void DrawPanel() {
  run = RunState{};
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::ClearWindow();
  cp::SetTextAttr(kPanelAttr);
  console::OpenPanel(15, 2, 65, 11, "", console::DoubleLineFrame, run.beforePanel,
                     run.coveredCells);
  cp::ClearWindow();
  cp::SetTextAttr(kTitleAttr);
  WriteAtCursor(9, 1, "KORVANT");
  WriteAtCursor(14, 2, "DBase compressor ver 1.2");
  cp::SetTextAttr(kPanelAttr);
  console::PutCharRun(1, 3, kInsideWidth, kRule, kPanelAttr);
  WriteAtCursor(6, 4, "USAGE:  DBMERGE [file1] [file2] [file3] ");
  WriteAtCursor(14, 5, "file1,file2  -  input files");
  WriteAtCursor(14, 6, "file3        -  result file");
  console::PutCharRun(1, 7, kInsideWidth, kRule, kPanelAttr);
  console::FlushKeyboard();
}

std::string PanelAsText(bool utf8) {
  std::string text;
  for (int row = 2; row <= 11; ++row) {
    std::string line;
    for (int column = 0; column < cp::kColumns; ++column) {
      uint8_t code = cp::CellAt(column, row - 1).ch;
      if (!utf8) {
        line.push_back(code == 0 ? ' ' : cp::cp437::FallbackFor(code).ascii);
        continue;
      }
      char32_t c = cp::cp437::ToUnicode(code);
      if (c < 0x80) {
        line.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        line.push_back(static_cast<char>(0xC0 | (c >> 6)));
        line.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        line.push_back(static_cast<char>(0xE0 | (c >> 12)));
        line.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        line.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

RunEnd RunDbMerge(const std::vector<std::string>& params) {
  DrawPanel();
  return RunSteps(params);
}

RunEnd RunSteps(const std::vector<std::string>& params) {
  if (params.size() < 3) {
    EndWithMessage("Error  -  file name missing...");
    return RunEnd::NamesMissing;
  }
  if (params.size() > 3) {
    cp::Present();
    return RunEnd::TooManyNames;
  }
  auto programName = [](const std::string& p) {
    return console::UpCaseText(p).substr(0, kMaxName);
  };
  run.file1 = programName(params[0]);
  run.file2 = programName(params[1]);
  run.file3 = programName(params[2]);
  run.backup1 = BackupName(run.file1);
  run.backup2 = BackupName(run.file2);

  if (!IsValidFileName(run.file3)) {
    EndWithMessage(NotAllowed(run.file3));
    return RunEnd::NameRefused;
  }
  if (std::string conflict = ConflictingName(); !conflict.empty()) {
    EndWithMessage(NotAllowed(conflict));
    return RunEnd::NameRefused;
  }
  // Held to the end of the run: a second dbmerge here would write the
  // same temporaries.
  HeldLocks held;
  if (std::string busy = TakeLocks({std::string(kFirstTemp)}, held); !busy.empty()) {
    EndWithMessage(InUse(busy));
    return RunEnd::FileInUse;
  }
  RemoveStaleFiles();
  ClearTables();
  for (const std::string& input : {run.file1, run.file2}) {
    if (!files::Exists(input)) {
      EndWithMessage("Error - file " + input + " not found...");
      return RunEnd::InputMissing;
    }
  }
  // The tables hold kMaxLines: the lines beyond would be dropped, and the
  // input's .OLD, its only full copy, replaced by the next run.
  for (const std::string& input : {run.file1, run.file2}) {
    size_t lines = korvant::calldb::SplitDbLines(ReadInput(input)).size();
    if (lines > static_cast<size_t>(kMaxLines)) {
      EndWithMessage("Error - " + input + ": " + std::to_string(lines) + " lines, max. " +
                     std::to_string(kMaxLines) + "!");
      return RunEnd::InputTooLong;
    }
  }
  if (files::Exists(run.file3) && !OverwriteAccepted()) {
    BlankMessage(kMessageRow);
    EndWithMessage("EXIT  -  Program aborted by user!");
    return RunEnd::OverwriteDeclined;
  }

  // Not during the question: a station quitting meanwhile would wait for
  // the answer. From here a station saving one of these files waits for the
  // renames, and then merges what it learnt into the new contents.
  BlankMessage(kMessageRow);
  if (std::string busy = TakeLocks({run.file1, run.file2, run.file3}, held); !busy.empty()) {
    EndWithMessage(InUse(busy));
    return RunEnd::FileInUse;
  }
  WriteAtCursor(5, kMessageRow, "Compressing " + run.file1 + " - ");
  CompressDatabase(run.file1, kFirstTemp);
  ClearTables();
  BlankMessage(kMessageRow);
  WriteAtCursor(5, kMessageRow, "Compressing " + run.file2 + " - ");
  CompressDatabase(run.file2, kSecondTemp);
  ClearTables();
  ReadTable(ReadInput(std::string(kFirstTemp)), run.first);
  ReadTable(ReadInput(std::string(kSecondTemp)), run.second);
  run.firstCount = run.first.count;
  run.secondCount = run.second.count;

  BlankMessage(kMessageRow);
  WriteAtCursor(8, kMessageRow, "Compare both files  -  ");
  console::HideCursor();
  // The result is gathered in memory and written once, so that a kill or a
  // power cut in the merge leaves the old result whole; on ESC what was
  // merged so far is written, as it would be by appending record by record.
  std::string result;
  StartPass();
  bool complete = MergeTables(run.first, run.second, result, run.counts, kMergeSink);
  if (!result.empty()) files::Replace(run.file3, result);
  if (!complete) {
    EndWithMessage(" Program aborted by user...");
    return RunEnd::MergeAborted;
  }

  WriteReport();
  ReplaceInputs();
  console::SetCursorNormal();
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x70) | 0x07));
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::GotoXY(1, 13);
  cp::Present();
  return RunEnd::Completed;
}

}  // namespace dbmerge
