// The status panel (rows 1-8, columns 2-60) with the settings the commands
// change, the key hints, and the one-line message windows.
#pragma once
#include <string_view>

namespace korvant {

// Draws the key hints, the clock label and the whole panel.
void StatusPanel(std::string_view portName, std::string_view setupName);
// Rewrites one value in place at a panel position (column, row).
void UpdatePanelValue(int column, int row, std::string_view text);
// The values as the panel shows them.
void ShowSpeed();        // (46, 5)
void ShowAbbrev();       // (46, 6)
void ShowDbaseAndChk();  // (46, 7) and (52, 7)
void ShowCqLoop();       // (46, 8)

// A one-line window on the given screen row from column 14, text cut to 35
// characters and upper-cased; it stays until something overwrites it.
void ShowMessageLine(int row, std::string_view text);
// A window on row 25 from column 3 to endColumn holding the text.
void ShowBottomMessage(int endColumn, std::string_view text);
// The entry window (columns 2-60, rows 10-17, background 2, text 15)
// becomes current again.
void ReturnToLogWindow();

}  // namespace korvant
