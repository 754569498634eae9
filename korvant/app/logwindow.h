// The log window (columns 2-60, rows 10-17): eight consecutive QSOs of the
// current band, one of them the entry line. Moves never take CurrentNumber
// below 1 or above NewNumber; the moves that have a condition return false
// and do nothing when it does not hold. After each move the cursor is at
// column 8 of the entry row.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvant {

struct QsoRecord;

inline constexpr int kLogRows = 8;             // QSO lines in the window
inline constexpr uint8_t kLogAttr = 0x2F;      // background 2, text 15

struct LogWindowState {
  int entryRow = 1;  // window row (1..8) of the entry line
};
extern LogWindowState logWindow;
void ResetLogWindow();

// The window made current: columns 2-60, rows 10-17, background 2, text 15.
void OpenLogWindow();
// One QSO line on a window row (each field blanked over its width + 1).
void DrawQsoLine(int row, const QsoRecord& qso);
// 0: CurrentNumber .. +7 on rows 1..8; 1: CurrentNumber - 7 .. CurrentNumber
// (only when CurrentNumber >= 8).
void RedrawLogWindow(int direction);
void StepUp();
void StepDown();
// After a log was loaded: its last lines, the empty new QSO on the entry row.
void ShowLastLines();
void PlaceEntryCursor();

// The moves behind the keys. The caller restores its own cursor shape
// after the paging and scrolling moves.
bool LineUp();       // Up
bool LineDown();     // Down
bool PageUp();       // PgUp: up to 8 lines
bool PageDown();     // PgDn
bool ScrollToFirst();  // Ctrl-Home: line by line until QSO 1 or a key
bool ScrollToLast();   // Ctrl-End
bool JumpToBegin();  // Alt-B
bool JumpToEnd();    // Alt-E

// The dialogs.
void JumpToQso();    // Alt-0
void SearchLog();    // Alt-S
bool EditQsoTime();  // Alt-F, on an older QSO
void ClockDialog();  // Alt-T, TIME, new contest ("GMT OK?")

// Writes the clock correction to clockfile.h's file, asking when it fails.
void SaveClockCorrection();

}  // namespace korvant
