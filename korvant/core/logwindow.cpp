/*
 * Holds the shared LogWindow state; the functions that return a value all return false, and the
 * others have empty bodies, so nothing here draws, scrolls or changes that state.
 */
#include "korvant/core/logwindow.h"

namespace korvant {

LogWindowState LogWindow;

void OpenLogWindow() {}
void DrawQsoLine(int, const QsoRecord&) {}
void RedrawLogWindow(int) {}
void StepUp() {}
void StepDown() {}
void ShowLastLines() {}
void PlaceEntryCursor() {}
bool LineUp() { return false; }
bool LineDown() { return false; }
bool PageUp() { return false; }
bool PageDown() { return false; }
bool ScrollToFirst() { return false; }
bool ScrollToLast() { return false; }
bool JumpToBegin() { return false; }
bool JumpToEnd() { return false; }
void JumpToQso() {}
void SearchLog() {}
bool EditQsoTime() { return false; }
void ClockDialog() {}
void LoadClockCorrection() {}
void SaveClockCorrection() {}

}  // namespace korvant
