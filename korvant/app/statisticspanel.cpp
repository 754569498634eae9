/*
 * Paints the band, the serial number and the score figures from the shared contest, QSO table and
 * statistics state, keeping nothing of its own. DrawStatisticsPanel first makes the panel's window
 * current, and every position after that counts from the window's corner. Labels and plain numbers
 * carry their attribute with them, while the large digits go through DrawBigDigits. The log window
 * is opened last, so later output does not land in the panel.
 */
#include "korvant/app/statisticspanel.h"

#include <array>
#include <cstdio>

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/engine/keyer/ticks.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr uint8_t kPanelAttr = 0x3F;  // white on cyan

// Three rows of three cells per character; a blank draws nothing.
struct Glyph {
  char ch;
  const char* rows[3];
};
// Each row string is exactly three characters wide; with the step of four columns in DrawBigDigits
// this leaves one free column between neighbours.
constexpr std::array<Glyph, 11> kGlyphs{{
    {'0', {"\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"}},
    {'1', {" \xBB ", " \xBA ", " \xCA "}},
    {'2', {"\xC9\xCD\xBB", "\xC9\xCD\xBC", "\xC8\xCD\xBC"}},
    {'3', {"\xC9\xCD\xBB", " \xCD\xB9", "\xC8\xCD\xBC"}},
    {'4', {"\xC9  ", "\xC8\xCD\xB9", "  \xCA"}},
    {'5', {"\xC9\xCD\xBB", "\xC8\xCD\xBB", "\xC8\xCD\xBC"}},
    {'6', {"\xC9\xCD\xBB", "\xCC\xCD\xBB", "\xC8\xCD\xBC"}},
    {'7', {"\xC9\xCD\xBB", "  \xBA", "  \xCA"}},
    {'8', {"\xC9\xCD\xBB", "\xCC\xCD\xB9", "\xC8\xCD\xBC"}},
    {'9', {"\xC9\xCD\xBB", "\xC8\xCD\xB9", "\xC8\xCD\xBC"}},
    // the colon reads as a G: " 10:" is 10 GHz
    {':', {"\xC9\xCD\xBB", "\xBA\xC9\xBB", "\xC8\xCD\xBC"}},
}};

// Returns nullptr for a character without a glyph, the blank included, so the caller has to test
// the result.
const Glyph* GlyphOf(char ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

// n must not be negative, as the cast would turn it into an enormous length.
std::string Bars(int n) { return std::string(static_cast<size_t>(n), '\xCD'); }

// The width is a minimum: 42 in width 5 gets three leading blanks, but a longer value is written
// in full and runs on to the right.
std::string Right(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}

}  // namespace

void DrawBigDigits(int column, int row, std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k) {
    const Glyph* g = GlyphOf(text[k]);
    // A skipped character still uses up its four columns, so in " 10:" the 1 starts at column + 4.
    if (!g) continue;
    int x = column + 4 * static_cast<int>(k);
    for (int r = 0; r < 3; ++r) console::PutText(x, row + r, g->rows[r], cp::TextAttr());
  }
}

void DrawStatisticsPanel() {
  cp::SetWindow(62, 2, 80, 22);
  // DrawBigDigits takes the current attribute through TextAttr, so this has to come before any
  // digits.
  cp::SetTextAttr(kPanelAttr);
  cp::ClearWindow();
  auto at = [](int x, int y, std::string_view t) { console::PutText(x, y, t, kPanelAttr); };

  at(2, 1, Bars(5) + " BAND " + Bars(6));
  if (IsBandIndex(contest.bandIndex)) DrawBigDigits(2, 2, BandAt(contest.bandIndex).mhzLabel);
  at(2, 5, Bars(5) + " SER.Nr " + Bars(4));
  std::string serial = Text(Qso(qsoTable.newNumber).number);
  // The scan starts at the second character, so a leading blank stays: "  7" becomes " 07".
  for (size_t i = 1; i < serial.size(); ++i)
    if (serial[i] == ' ') serial[i] = '0';
  DrawBigDigits(2, 6, serial);
  // The parameter file allows 35 characters; the panel has room for six.
  at(2, 9, Bars(5) + " " + contest.ownLocator.substr(0, 6) + " " + Bars(4));
  at(2, 10, "SCORE");
  at(11, 10, Right(stats.totalScore, 7));
  at(2, 11, Bars(17));
  at(2, 12, "km/QSO");
  at(12, 12, KmPerQsoText());
  // Read once, so that the rate and the time in row 17 rest on the same tick count.
  uint32_t activity = ActivityTicks();
  at(2, 13, "QSO/h");
  at(13, 13, QsoPerHourText(activity));
  at(2, 14, "LOC WKD");
  at(13, 14, Right(stats.squaresWorked, 5));
  at(2, 15, "ODX(km)");
  at(13, 15, Right(stats.odxKm, 5));
  at(2, 16, "DB SIZE");
  at(13, 16, Right(callLocDb.count, 5));
  at(2, 17, ActivityTimeText(activity));
  at(2, 18, Bars(17));
  at(3, 19, "QSO SSB");
  at(13, 19, Right(stats.ssbCount, 5));
  at(3, 20, "QSO CW");
  at(13, 20, Right(stats.cwCount, 5));
  at(2, 21, Bars(17));
  // The bar falls on row 20 in CW and on row 19 in any other mode, matching the two count rows
  // above.
  console::ToggleBar(2, 18 + (qsoTable.modeIndex == kCw ? 2 : 1), 17, 0x50);
  OpenLogWindow();
}

}  // namespace korvant
