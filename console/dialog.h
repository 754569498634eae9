// Dialogs that give back exactly what they covered, one-line boxes, the line
// editor, menus over highlight bars, key reading and cursor shapes. Built on
// window.h and the console output of platform/screen.h. Positions are
// 1-based and relative to the current window unless said otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/window.h"

namespace console {

// Attributes of the message, prompt and error boxes.
inline constexpr uint8_t kBoxTitleAttr = 0x4F;  // white on red
inline constexpr uint8_t kBoxFrameAttr = 0x4E;  // yellow on red
inline constexpr uint8_t kPanelTitleAttr = 0x70;  // black on light grey

// One open dialog; it owns its title and the cells it covers.
struct DialogWindow {
  std::unique_ptr<DialogWindow> next;  // the dialog below, or none
  WindowState saved;                   // current before it opened
  std::string title;                   // at most kMaxTitle characters
  uint8_t titleAttr = 0;
  uint8_t frameAttr = 0;
  std::vector<uint8_t> cells;  // its outer rectangle, frame included
};

// Dialogs close in the reverse order of opening.
struct DialogStack {
  std::unique_ptr<DialogWindow> top;  // none when no dialog is open
};
extern DialogStack dialogStack;

// --- dialog stack ---------------------------------------------------------
void ResetDialogStack();
// Outer rectangle in 1-based screen corners, inclusive; afterwards the
// current window is the inside of its frame (not cleared).
void OpenDialog(int x1, int y1, int x2, int y2, std::string_view title, uint8_t titleAttr,
                uint8_t frameAttr);
// Puts back the cells and the window state of the top dialog; nothing
// happens when none is open. The current window must be its inside.
void CloseDialog();
// Active: double frame, title in the title attribute; inactive: single
// frame, title in the frame attribute.
void MarkTopDialog(bool active);
// A framed window outside the stack: cleared, title attribute 70h, frame in
// the text attribute. The caller keeps the state and the covered cells.
void OpenPanel(int x1, int y1, int x2, int y2, std::string_view title, const FrameStyle& style,
               WindowState& saved, std::vector<uint8_t>& cells);

// --- boxes ----------------------------------------------------------------
// Titleless three-row dialog centred on a screen column; stays open.
void ShowMessageBox(int centreColumn, int topRow, std::string_view text, uint8_t attr);
// One-line prompt on screen rows 21-23; returns the key's character, 0 for
// an extended key (whose scan code then stays waiting).
uint8_t PromptKey(int cursorOffset, std::string_view message, std::string_view title);
// "Error" dialog with the message and "Press ESC."; waits for ESC.
void ShowErrorBox(std::string_view message);
// Double-line rectangle through console output, foreground colour given.
void DrawDoubleBox(int x1, int y1, int x2, int y2, uint8_t colour);

// --- fields, menus, input -------------------------------------------------
void WriteAt(int column, int row, std::string_view text);  // in the text attribute
void WriteHotItem(int column, int row, std::string_view text, uint8_t restAttr,
                  uint8_t firstAttr);
// count full blocks in the window's background colour
void BlankField(int column, int row, int count);
void ToggleBar(int column, int row, int count, uint8_t mask);
// The edited text, at most maxLength characters: keys typed into a full
// field are dropped. Empty after ESC.
std::string EditLine(int column, int row, int maxLength, std::string_view proposal);
// The same; *escaped tells whether ESC ended it (an empty text from Enter is
// not a way out).
std::string EditLine(int column, int row, int maxLength, std::string_view proposal, bool* escaped);
// Moves a highlight bar over rows y1..y2, columns x1..x2-1 (the rows are
// already written). hotLetters has one upper-case letter per row. Returns
// the 0-based row; MenuPick gives kMenuEscape after ESC, MenuPickKeep the
// initial row.
inline constexpr uint8_t kMenuEscape = 255;
uint8_t MenuPick(int x1, int y1, int x2, int y2, int initialRow, uint8_t mask,
                 std::string_view hotLetters);
uint8_t MenuPickKeep(int x1, int y1, int x2, int y2, int initialRow, uint8_t mask,
                     std::string_view hotLetters);

// --- keys, cursor, small operations ---------------------------------------
// Character 1-255, or 256 x the scan code of an extended key
// (platform/keyboard.h names them).
uint16_t ReadKeyCode();
void FlushKeyboard();
// 1-based position of the upper-cased letter in the text, 0 if absent.
int LetterPosition(std::string_view text, char letter);

void SetCursorMiddle();  // scan lines 3-6
void SetCursorBottom();  // 30-31, the editors' overwrite cursor
void SetCursorBlock();   // 0-31, the editors' insert cursor
void HideCursor();       // 32-32
void SetCursorNormal();  // 6-7

void Beep(int frequencyHz, int durationMs);
// True when the text can serve as a file name without extension; only its
// first 12 characters count.
bool IsValidBaseName(std::string_view text);
// width 8, decimals 0 is what the programs use: the value rounded (halves
// away from zero) and right-aligned.
std::string FormatReal(double value, int width, int decimals);

}  // namespace console
