/*
 * Lets the operator pick a band and a log, loads the log into labelLog and moves through its QSOs
 * in a scrolling window. ChooseBand sets the extension, ListFiles fills the list for it, and
 * ChooseLogFile loads the chosen file; DrawLogList then draws the end of the log. After that
 * currentQso and listRow move together, so that row listRow shows QSO currentQso. Paging, running
 * and searching are all repeated single steps of OneBack or OneForward, which keep that pairing.
 */
#include "labelprint/logs.h"

#include <algorithm>

#include "console/dialog.h"
#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/data/logfile.h"
#include "labelprint/colours.h"
#include "labelprint/labels.h"
#include "labelprint/operator.h"
#include "labelprint/program.h"
#include "labelprint/settings.h"

namespace labelprint {

LabelLog labelLog;

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;
using korvant::QsoRecord;
using korvant::Text;

constexpr uint8_t kMenuTitleAttr = 14, kMenuFrameAttr = 12;
constexpr uint8_t kBarMask = 0x40;
constexpr uint8_t kLogTitleAttr = 0x0B;  // light cyan on black, on the log box's top edge
constexpr uint8_t kLogAttr = 0x2F;       // white on green
constexpr uint8_t kSearchMark = 17;      // ◄
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";


// One QSO on a window row; the printed-mark column only when scrolling.
void DrawRow(int row, const QsoRecord& r, bool withMark) {
  console::WriteField(5, row, 4, FormatQsoDate(Text(r.date)));
  console::WriteField(14, row, 4, Text(r.time));
  console::WriteField(19, row, 14, Text(r.call));
  // The report field's blank takes the 14th character of a long call.
  console::WriteField(32, row, 3, Text(r.rstSent));
  console::WriteField(36, row, 3, Text(r.rstRcvd));
  console::WriteField(41, row, 4, labelLog.bandLabel);
  console::WriteField(55, row, 3, Text(r.mode));
  console::WriteField(47, row, 6, Text(r.locator));
  console::WriteField(59, row, 8, operatorData.typedName);
  if (withMark) console::WriteField(69, row, 7, IsPrinted(r) ? "<-- QSL" : "      ");
}

// Fills in just enough of a LoadResult for LoadNotice to word the message, then waits for a key.
void ShowCapacityNotice(int inFile) {
  korvant::LoadResult r;
  r.fileFound = true;
  r.recordsInFile = inFile;
  r.recordsLoaded = kLogCapacity;
  console::ShowMessageBox(40, 11, korvant::LoadNotice(r, labelLog.logFileName), console::kBoxTitleAttr);
  console::ReadKeyCode();
  console::CloseDialog();
}

}  // namespace

void ResetLabelLog() { labelLog = LabelLog{}; }
int QsoCount() { return static_cast<int>(labelLog.records.size()); }
// Needs a loaded log with at least one QSO: currentQso is 0 for an empty log, and the index would
// then lie outside the records.
QsoRecord& CurrentRecord() { return labelLog.records[static_cast<size_t>(labelLog.currentQso - 1)]; }

std::string ChooseBand() {
  LabelLog& g = labelLog;
  SetBackground(0);
  console::OpenDialog(54, 2, 78, 11, " BAND TO PRINT ", kMenuTitleAttr, kMenuFrameAttr);
  cp::ClearWindow();
  SetForeground(7);
  for (int i = 0; i < kBands; ++i) console::WriteAt(6, i + 1, kLabelBands[static_cast<size_t>(i)].menuLine);
  uint8_t row = console::MenuPick(5, 1, 21, kBands, g.bandRow, kBarMask, kLetters.substr(0, kBands));
  // Esc names no band: the one chosen before stays.
  if (row != console::kMenuEscape) g.bandIndex = g.bandRow = row;
  // Set after Esc as well, so the caller gets a usable extension even if no band was picked.
  g.extension = std::string(kLabelBands[static_cast<size_t>(g.bandIndex)].extension);
  console::CloseDialog();
  return g.extension;
}

// Fills the operator list for USR and the log list for any other extension, replacing what was
// there. Names are stored without extension, so callers put it back to open the file.
void ListFiles(std::string_view extension) {
  std::string e(extension.substr(0, 3));
  FileList& list = e == "USR" ? labelLog.operatorFiles : labelLog.logFiles;
  list.clear();
  for (const std::string& name : files::Find("*." + e)) {
    std::string base = name.substr(0, name.rfind('.'));
    // Only names the programs could have made: an 8.3 name opens the same
    // file when the extension is put back.
    if (base.size() > 8 || !console::IsValidBaseName(base)) continue;
    list.push_back(base);
    // ChooseLogFile gives each listed name a letter from kLetters and a row in its box, so the
    // limit must not exceed 26.
    if (static_cast<int>(list.size()) == kMaxListedFiles) break;
  }
}

void ChooseLogFile() {
  LabelLog& g = labelLog;
  // With no log to offer, no box opens and the log loaded before stays in place.
  if (g.logFiles.empty()) return;
  const int n = static_cast<int>(g.logFiles.size());
  SetBackground(0);
  console::OpenDialog(54, 2, 78, n + 3, " LOG FILE ", kMenuTitleAttr, kMenuFrameAttr);
  cp::ClearWindow();
  SetForeground(7);
  for (int k = 1; k <= n; ++k)
    console::WriteAt(6, k, std::string(1, kLetters[static_cast<size_t>(k - 1)]) + ".  " + g.logFiles[static_cast<size_t>(k - 1)]);
  // A row remembered from a longer list starts on the last row.
  g.logRow = std::min(g.logRow, n - 1);
  uint8_t row = console::MenuPick(5, 1, 21, n, g.logRow, kBarMask, kLetters.substr(0, static_cast<size_t>(n)));
  // The code below uses row as an index, so it relies on StopWithMessage not returning after Esc.
  if (row == console::kMenuEscape) {
    console::CloseDialog();
    StopWithMessage("No log file selected.");
  }
  g.logRow = row;
  const std::string& base = g.logFiles[row];
  g.qslFileName = base + ".QSL";
  if (labelSettings.target == OutputTarget::File) files::Append(g.qslFileName, "");
  // The name is put together from the listed base and the current extension, so the list must have
  // been made for the band chosen last.
  g.logFileName = base + "." + g.extension;
  // The old records go before the new log is read, so that two logs are not in memory together.
  ReleaseLog();
  LoadLog(g.logFileName);
  console::CloseDialog();
  // ChooseBand leaves the label alone; it changes here, together with the records that the rows
  // and labels show it for.
  g.bandLabel = std::string(kLabelBands[static_cast<size_t>(g.bandIndex)].label);
}

// Reads the whole log and makes its last QSO the current one. A missing file or a tail shorter
// than one record ends the program before labelLog is touched, so a partly read log never replaces
// the records.
void LoadLog(const std::string& fileName) {
  std::optional<korvant::LogContents> log = korvant::ReadLogFile(fileName);
  if (!log) StopWithMessage("File not found");
  if (log->strayBytes > 0)
    cp::Fatal("I/O error 100 (disk read error: the last " + std::to_string(log->strayBytes) +
              " bytes are no whole QSO) in read of " + fileName);
  // The count is taken before the resize because the notice reports how many QSOs the file holds.
  const int inFile = static_cast<int>(log->records.size());
  // Keeps the QSOs at the start of the file; those beyond kLogCapacity are dropped from memory.
  if (inFile > kLogCapacity) log->records.resize(kLogCapacity);
  labelLog.records = std::move(log->records);
  labelLog.currentQso = QsoCount();
  if (inFile > kLogCapacity) ShowCapacityNotice(inFile);
}

void ReleaseLog() {
  labelLog.records.clear();
  // Clearing alone keeps the vector's storage; this asks for it to be given back.
  labelLog.records.shrink_to_fit();
  labelLog.currentQso = 0;
}

void DrawLogList() {
  LabelLog& g = labelLog;
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(kLogTitleAttr);
  cp::GotoXY(32, 1);
  // The bars wipe the rest of a longer title drawn before.
  cp::WriteText(" " + g.logFileName + " " + std::string(10, '\xCD'));
  cp::SetWindow(2, 2, 78, 10);
  cp::SetTextAttr(kLogAttr);
  cp::ClearWindow();
  const int count = QsoCount();
  g.currentQso = count;
  // Shows the last QSOs, at most a windowful. With nine rows, 20 QSOs give first = 12, so QSOs 12
  // to 20 fill rows 1 to 9; with five QSOs first is 1 and the rows below stay empty.
  const int first = count > kWindowRows - 1 ? count - (kWindowRows - 1) : 1;
  for (int k = first; k <= count; ++k) DrawRow(k - first + 1, g.records[static_cast<size_t>(k - 1)], false);
  // An empty log rests on row 1 although currentQso is 0.
  g.listRow = count == 0 ? 1 : count - first + 1;
  console::SetCursorBottom();
}

// Redraws the whole window with the current QSO on its first or last row. With nine rows and QSO
// 15 current, Bottom draws 7 to 15 and Top draws 15 to 23. It needs a full window of records: in a
// shorter log QSO k stays on row k, so OneBack and OneForward never get here.
void ScrollLogList(ScrollTo where) {
  LabelLog& g = labelLog;
  console::HideCursor();
  const int first = where == ScrollTo::Top ? g.currentQso : g.currentQso - (kWindowRows - 1);
  for (int row = 1; row <= kWindowRows; ++row)
    DrawRow(row, g.records[static_cast<size_t>(first + row - 2)], true);
  console::SetCursorBlock();
}

// Checks no limit itself: the caller makes sure that currentQso is above 1. The cursor row moves
// up until it is on row 1; from there the list scrolls instead.
void OneBack() {
  LabelLog& g = labelLog;
  --g.currentQso;
  if (g.listRow >= 2)
    --g.listRow;
  else
    ScrollLogList(ScrollTo::Top);
}

// The counterpart of OneBack: the caller makes sure that a later QSO exists, and scrolling starts
// once the cursor row is the last one.
void OneForward() {
  LabelLog& g = labelLog;
  ++g.currentQso;
  if (g.listRow <= kWindowRows - 1)
    ++g.listRow;
  else
    ScrollLogList(ScrollTo::Bottom);
}

// Goes back a windowful in single steps and stops early at QSO 1. On an empty log the loop does
// not run.
void PageBack() {
  for (int i = 0; i < kWindowRows && labelLog.currentQso > 1; ++i) OneBack();
  cp::GotoXY(kCursorColumn, labelLog.listRow);
}

void PageForward() {
  for (int i = 0; i < kWindowRows && labelLog.currentQso < QsoCount(); ++i) OneForward();
  cp::GotoXY(kCursorColumn, labelLog.listRow);
}

// The first step comes before any test, so the caller must ensure that currentQso is above 1. A
// key press stops the run, and the flush discards that key so that it is not read as the next
// command.
void RunBack() {
  do OneBack();
  while (labelLog.currentQso > 1 && !cp::KeyPressed());
  console::FlushKeyboard();
}

// Like RunBack it steps once before testing, so it must not be called on the last QSO.
void RunForward() {
  do OneForward();
  while (labelLog.currentQso < QsoCount() && !cp::KeyPressed());
  console::FlushKeyboard();
}

// The mark replaces the QSO's number in the record, so a printed QSO can no longer be found by its
// old number.
void MarkPrinted(QsoRecord& r) { korvant::SetText(r.number, "0"); }
bool IsPrinted(const QsoRecord& r) { return Text(r.number) == "0"; }

// The number must match as a whole and the call may match in part: 12 finds QSO 12 but not QSO
// 112, and also a call with 12 in it. Typing 0 finds the QSOs marked as printed. Text beyond 12
// characters is ignored.
bool MatchesSearch(const QsoRecord& r, std::string_view text) {
  std::string_view s = text.substr(0, 12);
  if (console::RemoveChar(Text(r.number), ' ') == s) return true;
  return !s.empty() && Text(r.call).find(s) != std::string::npos;
}

// Walks towards QSO 1 and stops at the first match, leaving it current. Without ask it repeats the
// last searchText from where the list now stands.
void SearchBackward(bool ask) {
  LabelLog& g = labelLog;
  if (QsoCount() == 0) return;
  if (ask) {
    console::OpenDialog(33, 15, 53, 17, " SEARCH ", 10, 11);
    cp::SetTextAttr(kLogAttr);
    cp::ClearWindow();
    cp::GotoXY(3, 1);
    std::string typed = console::EditLine(3, 1, 16, "");
    g.searchText = console::UpCaseText(typed.substr(0, 16));
    console::CloseDialog();
  }
  // QSO 1 is where the walk ends, found or not: it is never tested.
  while (g.currentQso > 1) {
    // Stepping before testing leaves out the current QSO, so a repeated search moves on from its
    // last hit.
    OneBack();
    if (g.currentQso == 1) break;
    const QsoRecord& r = CurrentRecord();
    if (MatchesSearch(r, g.searchText)) {
      uint8_t attr = cp::TextAttr();
      SetForeground(13);
      // The call is drawn from kCursorColumn, so adding its length puts the mark right behind it.
      // The text attribute is restored afterwards, or rows drawn later would take the mark's
      // colour.
      cp::GotoXY(kCursorColumn + static_cast<int>(korvant::TextLength(r.call)), g.listRow);
      cp::WriteChar(kSearchMark);
      cp::SetTextAttr(attr);
      break;
    }
  }
  // Whether or not something was found, the cursor returns to the start of the call on the current
  // row.
  cp::GotoXY(kCursorColumn, g.listRow);
  console::FlushKeyboard();
}

}  // namespace labelprint
