// Windows and frames straight on the screen's cells. Positions are 1-based
// and relative to the current window of the console (platform/screen.h);
// the cell operations neither move the cursor nor change the text attribute
// and never scroll. A run that reaches past the window's right edge is cut
// there; a position outside the window writes nothing.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

// The console's current window, cursor and text attribute, to be put back
// exactly later.
struct WindowState {
  uint8_t left = 0, top = 0;       // 0-based screen column and row
  uint8_t right = 79, bottom = 24;  // 0-based, inclusive
  uint8_t cursorX = 1, cursorY = 1;  // 1-based, window-relative
  uint8_t textAttr = 0x07;
};

// The eight characters of a frame, corners and edges (code page 437).
struct FrameStyle {
  uint8_t topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};
inline constexpr FrameStyle SingleLineFrame{0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};
inline constexpr FrameStyle DoubleLineFrame{0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};

// Only this much of a frame title is ever shown.
inline constexpr size_t kMaxTitle = 63;

void SaveWindowState(WindowState& state);
// Sets the window's corners directly (nothing cleared, cursor not homed),
// then the cursor and the text attribute.
void RestoreWindowState(const WindowState& state);

// Frame on the outermost cells of the current window with the title centred
// in its top edge; then the window shrinks by one cell on every side.
void DrawWindowFrame(std::string_view title, const FrameStyle& style, uint8_t titleAttr,
                     uint8_t frameAttr);
// Undoes the shrinking of DrawWindowFrame; the screen is not touched.
void WidenWindowOverFrame();

void PutText(int column, int row, std::string_view text, uint8_t attr);
void PutCharRun(int column, int row, int count, uint8_t ch, uint8_t attr);
void FillWindowCells(uint8_t ch, uint8_t attr);

// Cell buffers: the window's cells row after row, character then attribute,
// WindowCellBytes() long. The caller owns the buffer; a shorter buffer is
// used as far as it goes.
uint16_t WindowCellBytes();
void ReadWindowCells(std::span<uint8_t> buffer);
void WriteWindowCells(std::span<const uint8_t> buffer);

// Attribute of one cell XOR mask; the cursor is left on that cell. A
// position outside the window changes nothing.
void ToggleCellAttribute(int column, int row, uint8_t mask);

}  // namespace console
