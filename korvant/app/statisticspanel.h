// The statistics panel (columns 62..80, rows 2..22): band and serial in
// large digits, the score and the counts of the current band.
#pragma once
#include <string_view>

namespace korvant {

void DrawStatisticsPanel();
// Draws `text` in three-row glyphs, character k at column + 4k, at the
// 1-based position of the current window.
void DrawBigDigits(int column, int row, std::string_view text);

}  // namespace korvant
