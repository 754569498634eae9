// The clock at row 1, columns 71..78 and the "T" or "R" of the TX/RX
// indicator at row 18, column 4: the slow ticks leave their values (ticks.h)
// and the main thread writes them into the cells before each present.
#pragma once

namespace korvant {

struct TickCellState {
  unsigned drawnTurn = 0;  // the clock turn last written into the cells
  bool helpShown = false;  // the help covers the indicator's cell
};
extern TickCellState tickCells;

// Hooks DrawTickCells into every present (start-up does it; once is enough).
void ShowTickCells();
// Main thread: a clock turn not yet drawn goes into the cells, in the
// attributes they have.
void DrawTickCells();
// The help viewer covers the indicator's cell while it is shown: no
// indicator is drawn then, not even one of a turn before it opened.
void SetHelpShown(bool shown);
// Nothing left from before is drawn; the help is not shown.
void ResetTickCells();

}  // namespace korvant
