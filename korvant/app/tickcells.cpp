/*
 * Copies the clock and the TX/RX letter from the tick state straight into screen cells, without
 * moving the cursor or changing the window. An unchanged turn counter ends DrawTickCells early, so
 * presents between turns cost almost nothing.
 */
#include "korvant/app/tickcells.h"

#include <string>

#include "console/platform/screen.h"
#include "korvant/engine/keyer/ticks.h"

namespace korvant {

TickCellState tickCells;

namespace {

namespace cp = console::platform;

constexpr int kClockColumn = 71, kClockRow = 1;
constexpr int kIndicatorColumn = 4, kIndicatorRow = 18;

void WriteCells(int column, int row, const std::string& text) {
  // Screen positions count from 1 and cells from 0; only the character is replaced, so the cell
  // keeps its colours.
  for (size_t i = 0; i < text.size(); ++i)
    cp::CellAt(column - 1 + static_cast<int>(i), row - 1).ch = static_cast<uint8_t>(text[i]);
}

}  // namespace

void ShowTickCells() { cp::SetBeforePresentHook(DrawTickCells); }

void DrawTickCells() {
  uint32_t turn = ticks.clockTurns.load(std::memory_order_acquire);
  if (turn == tickCells.drawnTurn) return;
  // The turn counts as drawn even while the help hides the indicator, so the letter is next
  // written at the first new turn after the help closes.
  tickCells.drawnTurn = turn;
  WriteCells(kClockColumn, kClockRow, ClockText(ticks.clockTickCount.load(std::memory_order_relaxed)));
  if (!tickCells.helpShown)
    WriteCells(kIndicatorColumn, kIndicatorRow, ticks.transmitting.load(std::memory_order_relaxed) ? "T" : "R");
}

void SetHelpShown(bool shown) { tickCells.helpShown = shown; }

void ResetTickCells() {
  tickCells = TickCellState{};
  tickCells.drawnTurn = ticks.clockTurns.load(std::memory_order_acquire);
}

}  // namespace korvant
