// The logs the labels come from: the band, the log files of the directory,
// the chosen log read whole into memory (never written), the log window
// with its moves, the in-memory mark of a printed label, and the backward
// search by QSO number or call sign. Rows and columns are relative to the
// log window's interior (2,2)-(78,10) unless said otherwise.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/qso.h"

namespace labelprint {

struct LabelBand {
  std::string_view extension;  // of the log file, as the logger names it
  std::string_view label;      // on labels and in the log window
  std::string_view menuLine;
};
inline constexpr int kBands = 8;
inline constexpr std::array<LabelBand, kBands> kLabelBands{{
    {korvant::BandTable[0].extension, "50", "A.    50 MHz"},
    {korvant::BandTable[1].extension, "144", "B.    144 MHz"},
    {korvant::BandTable[2].extension, "432", "C.    432 MHz"},
    {korvant::BandTable[3].extension, "1296", "D.    1296 MHz"},
    {korvant::BandTable[4].extension, "2320", "E.    2320 MHz"},
    {korvant::BandTable[5].extension, "3400", "F.    3400 MHz"},
    {korvant::BandTable[6].extension, "5668", "G.    5668 MHz"},
    {korvant::BandTable[7].extension, "10G", "H.    10GHz"},
}};

inline constexpr int kMaxListedFiles = 22;
inline constexpr int kLogCapacity = 7000;
inline constexpr int kWindowRows = 9;
inline constexpr int kCursorColumn = 19;  // on the call of ListRow

// Base names (at most 8 characters) of the files of one extension, in
// directory order, at most 22.
using FileList = std::vector<std::string>;

struct LabelLog {
  // the band
  int bandIndex = 0;           // 0-7
  std::string extension;       // of the band last chosen
  std::string bandLabel;       // of the loaded log
  // the directory
  FileList logFiles, operatorFiles;
  int bandRow = 0, logRow = 0, operatorRow = 0;  // menus' remembered rows
  std::string logFileName;     // base.extension
  std::string qslFileName;     // base.QSL
  // the loaded log: records[k - 1] is QSO k
  std::vector<korvant::QsoRecord> records;
  int currentQso = 0;          // 1..count, 0 for an empty log
  int listRow = 1;             // 1-9: the window row of currentQso
  std::string searchText;      // upper case, at most 16 characters
};
extern LabelLog labelLog;

void ResetLabelLog();
int QsoCount();
korvant::QsoRecord& CurrentRecord();  // the log is not empty

// BAND TO PRINT menu; Esc keeps the band. Returns the band's extension.
std::string ChooseBand();
// Fills the operator list for "USR", else the log list.
void ListFiles(std::string_view extension);
// LOG FILE menu: loads the chosen log. Nothing happens with no log files;
// Esc ends the program.
void ChooseLogFile();
// Reads every record (up to the capacity, with a notice beyond it); the
// last QSO becomes current. A missing file ends the program.
void LoadLog(const std::string& fileName);
void ReleaseLog();

// Title on the log box; the last QSO current, up to nine rows ending with it.
void DrawLogList();
enum class ScrollTo : uint8_t { Top, Bottom };
void ScrollLogList(ScrollTo where);
// The moves; the caller checks the bounds (backward only when currentQso >
// 1, forward only when currentQso < count).
void OneBack();
void OneForward();
void PageBack();
void PageForward();
// Steps until the end or until a key is waiting; the key is dropped.
void RunBack();
void RunForward();

// The printed mark: the loaded copy's number becomes "0".
void MarkPrinted(korvant::QsoRecord& r);
bool IsPrinted(const korvant::QsoRecord& r);
// The number without blanks equals the text (cut to 12), or the text occurs
// in the call; an empty text occurs in no call.
bool MatchesSearch(const korvant::QsoRecord& r, std::string_view text);
// With ask, a new search text first; then back to the previous match, or to
// QSO 1.
void SearchBackward(bool ask);

}  // namespace labelprint
