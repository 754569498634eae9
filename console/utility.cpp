/*
 * The text and bit helpers compute from their arguments alone, while WriteField, the saved copy
 * and the screen saver work on the shared console screen. RunScreenSaver saves the cells, draws
 * and waits in turn until a key is waiting, then restores them. There is one slot for the copy, so
 * a caller holding a saved screen of its own loses it when the saver runs.
 */
#include "console/utility.h"

#include <algorithm>
#include <optional>

#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/platform/system.h"

namespace console {

namespace cp = platform;

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr int kScreenCells = cp::kColumns * cp::kRows;
constexpr size_t kMaxSaverText = 78;

// The copy of the whole screen between SaveScreen and RestoreScreen.
struct SavedScreen {
  std::optional<decltype(cp::ScreenState::cells)> cells;
};
SavedScreen saved;

// A start for the falling line: a cell of the top row from which the text
// fits, and a colour that shows on black.
void ChooseSaverStart(int length, int& position, uint8_t& colour) {
  position = static_cast<int>(cp::Random(static_cast<uint32_t>(79 - length))) + 1;
  colour = static_cast<uint8_t>(cp::Random(14) + 1);
}

// The text starts at cell position + 1, counted from 0. Other cells keep their character and only
// get attribute 0, black on black, which also hides the text of the frame before.
void DrawSaverFrame(std::string_view text, int position, uint8_t colour) {
  const int length = static_cast<int>(text.size());
  for (int i = 0; i < kScreenCells; ++i) {
    cp::Cell& cell = cp::screen.cells[i];
    int inText = i - (position + 1);
    if (inText >= 0 && inText < length)
      cell = cp::Cell{static_cast<uint8_t>(text[inText]), colour};
    else
      cell.attr = 0;
  }
}

}  // namespace

void WriteField(int column, int row, int width, std::string_view text) {
  cp::GotoXY(column, row);
  cp::WriteText(std::string(static_cast<size_t>(std::max(width + 1, 0)), ' '));
  cp::GotoXY(column, row);
  cp::WriteText(text);
}

std::string CallKey(std::string_view call) {
  std::string key(call.substr(0, kMaxCallKey));
  // Visited from the last position to the first, so that cutting a suffix
  // never disturbs a position still to be visited.
  for (size_t p = key.size(); p >= 1; --p) {
    if (key[p - 1] != '/') continue;
    // p counts from 1. In "QY/QX1AB/P" the slash at 9 cuts the suffix, then the one at 3 is
    // removed alone, giving "QYQX1AB". A slash at 1 stays.
    if (p >= 2 && p <= 4)
      key.erase(p - 1, 1);
    else if (p >= 5)
      key.erase(p - 1);
  }
  return key;
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != ch) result.push_back(c);
  return result;
}

std::string UpCaseText(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string BlankControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

bool BitIsSet(uint32_t value, int bit) { return (value & kBitMasks[bit]) == kBitMasks[bit]; }
// Dividing by the mask moves the bit down to the lowest place: bit 3 of 12 gives 8 / 8 = 1.
uint32_t BitValue(uint32_t value, int bit) { return (value & kBitMasks[bit]) / kBitMasks[bit]; }
uint32_t SetBit(uint32_t value, int bit) { return value | kBitMasks[bit]; }
uint32_t ClearBit(uint32_t value, int bit) { return value & ~kBitMasks[bit]; }

std::string ToHex(uint32_t value) {
  int digits = 0;
  for (uint32_t v = value; v != 0; v >>= 4) ++digits;
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kHexDigits[value & 0xF];
  return text;
}

void WaitMilliseconds(uint32_t ms) {
  if (ms > 0) cp::SleepMs(ms);
}

void SaveScreen() { saved.cells = cp::screen.cells; }

void RestoreScreen() {
  // The copy is dropped after use, so a second call without a new SaveScreen changes nothing.
  if (!saved.cells) return;
  cp::screen.cells = *saved.cells;
  saved.cells.reset();
}

void RunScreenSaver(std::string_view text) {
  text = text.substr(0, kMaxSaverText);
  const int length = static_cast<int>(text.size());
  const uint8_t normalAttr = cp::TextAttr();
  SaveScreen();
  int position = 0;
  uint8_t colour = 0;
  ChooseSaverStart(length, position, colour);
  for (;;) {
    DrawSaverFrame(text, position, colour);
    // The fall speeds up: from position 1 the waits are 2640, 170 and 155 ms. A start is at least
    // 1, so the division is defined.
    WaitMilliseconds(static_cast<uint32_t>(2500 / position + 140));
    position += 80;
    if (cp::KeyPressed()) break;
    if (position > 2000) ChooseSaverStart(length, position, colour);
  }
  RestoreScreen();
  cp::SetTextAttr(normalAttr);
}

}  // namespace console
