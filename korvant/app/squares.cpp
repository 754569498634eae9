/*
 * Sorts a copy of the shared workedSquares by a weighted sum of character codes, then writes it
 * page by page in its own window.
 */
#include "korvant/app/squares.h"

#include <algorithm>

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "korvant/app/logwindow.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/output/outtext.h"

namespace korvant {

namespace {
namespace cp = console::platform;
constexpr int kSquaresPerPage = 58;
}  // namespace

int SquareKey(std::string_view square) {
  static constexpr int kWeights[] = {1000, 100, 10, 1};
  int key = 0;
  // Text shorter than four characters adds only what it has, so an empty one gives 0.
  for (std::size_t i = 0; i < 4 && i < square.size(); ++i) key += static_cast<unsigned char>(square[i]) * kWeights[i];
  return key;
}

std::vector<std::string> SquaresInKeyOrder() {
  std::vector<std::string> list(workedSquares.squares.begin(), workedSquares.squares.begin() + workedSquares.count);
  // Must be stable: a plain sort could swap squares with equal keys.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return SquareKey(a) < SquareKey(b); });
  return list;
}

void ShowWorkedSquares() {
  cp::SetWindow(1, 19, 60, 25);
  cp::SetTextAttr(Attr(1, 15));
  cp::ClearWindow();
  std::vector<std::string> list = SquaresInKeyOrder();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The 58th square opens a new page, turned with a key; counted in the
    // order shown, so that no page overflows the window.
    if ((i + 1) % kSquaresPerPage == 0) {
      // Runs before the square is written, so the first page holds 57 and later ones up to 58;
      // with exactly 58, the last stands alone on page two.
      cp::WriteText(" >>>");
      console::ReadKeyCode();
      cp::ClearWindow();
    }
    cp::WriteText(list[i] + "  ");
  }
  cp::WriteText("<" + std::to_string(workedSquares.count) + ">");
  OpenLogWindow();
}

}  // namespace korvant
