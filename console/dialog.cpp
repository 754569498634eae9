#include "console/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/platform/sound.h"
#include "console/utility.h"

namespace console {

namespace cp = platform;

DialogStack dialogStack;

namespace {

constexpr uint8_t kFullBlock = 219;
constexpr int kMaxHalfWidth = 39;

// The half width of a box around a text, halves counted up, plus a margin;
// never wider than the screen allows.
int BoxHalfWidth(std::string_view text, int margin) {
  return std::min(static_cast<int>((text.size() + 1) / 2) + margin, kMaxHalfWidth);
}

// Shows the text being edited with the underscore that marks its end.
void ShowEditText(int column, int row, int maxLength, const std::string& text, bool marker) {
  BlankField(column, row, maxLength + 1);
  WriteAt(column, row, marker ? text + "_" : text);
}

uint8_t RunMenu(int x1, int y1, int x2, int y2, int initialRow, uint8_t mask,
                std::string_view hotLetters, bool keepOnEscape) {
  const int lastRow = y2 - y1;
  const int width = x2 - x1;
  int r = initialRow;
  HideCursor();
  ToggleBar(x1, y1 + r, width, mask);
  uint16_t code = 0;
  do {
    code = ReadKeyCode();
    if (code < 256) {
      int p = LetterPosition(hotLetters, static_cast<char>(code));
      if (p > 0 && p - 1 <= lastRow) {
        ToggleBar(x1, y1 + r, width, mask);
        r = p - 1;
        ToggleBar(x1, y1 + r, width, mask);
      }
    } else {
      ToggleBar(x1, y1 + r, width, mask);
      if (code == cp::key::Up && r > 0) --r;
      if (code == cp::key::Down && r < lastRow) ++r;
      ToggleBar(x1, y1 + r, width, mask);
    }
    if (keepOnEscape && code == cp::key::Esc && r != initialRow) {
      // The bar follows the row the result names.
      ToggleBar(x1, y1 + r, width, mask);
      r = initialRow;
      ToggleBar(x1, y1 + r, width, mask);
    }
  } while (code != cp::key::Enter && code != cp::key::Esc);
  ToggleBar(x1, y1 + r, width, mask);
  SetCursorNormal();
  if (code == cp::key::Esc && !keepOnEscape) return kMenuEscape;
  return static_cast<uint8_t>(r);
}

}  // namespace

// --- dialog stack -----------------------------------------------------------

void ResetDialogStack() {
  // Released one by one: a deep chain of unique_ptr would recurse.
  while (dialogStack.top) dialogStack.top = std::move(dialogStack.top->next);
}

void OpenDialog(int x1, int y1, int x2, int y2, std::string_view title, uint8_t titleAttr,
                uint8_t frameAttr) {
  MarkTopDialog(false);
  auto dialog = std::make_unique<DialogWindow>();
  SaveWindowState(dialog->saved);
  dialog->title = std::string(title.substr(0, kMaxTitle));
  dialog->titleAttr = titleAttr;
  dialog->frameAttr = frameAttr;
  // A box sized for a long text may reach past the screen's edge; it is
  // kept on the screen rather than drawn over whatever window was current.
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::min(x2, cp::kColumns);
  y2 = std::min(y2, cp::kRows);
  cp::SetWindow(x1, y1, std::max(x1, x2), std::max(y1, y2));
  dialog->cells.resize(WindowCellBytes());
  ReadWindowCells(dialog->cells);
  DrawWindowFrame(dialog->title, DoubleLineFrame, titleAttr, frameAttr);
  dialog->next = std::move(dialogStack.top);
  dialogStack.top = std::move(dialog);
}

void CloseDialog() {
  if (!dialogStack.top) return;
  std::unique_ptr<DialogWindow> dialog = std::move(dialogStack.top);
  WidenWindowOverFrame();
  WriteWindowCells(dialog->cells);
  RestoreWindowState(dialog->saved);
  dialogStack.top = std::move(dialog->next);
  MarkTopDialog(true);
}

void MarkTopDialog(bool active) {
  const DialogWindow* top = dialogStack.top.get();
  if (!top) return;
  WidenWindowOverFrame();
  if (active)
    DrawWindowFrame(top->title, DoubleLineFrame, top->titleAttr, top->frameAttr);
  else
    DrawWindowFrame(top->title, SingleLineFrame, top->frameAttr, top->frameAttr);
}

void OpenPanel(int x1, int y1, int x2, int y2, std::string_view title, const FrameStyle& style,
               WindowState& saved, std::vector<uint8_t>& cells) {
  title = title.substr(0, kMaxTitle);
  SaveWindowState(saved);
  cp::SetWindow(x1, y1, x2, y2);
  cells.assign(WindowCellBytes(), 0);
  ReadWindowCells(cells);
  FillWindowCells(' ', cp::TextAttr());
  DrawWindowFrame(title, style, kPanelTitleAttr, cp::TextAttr());
}

// --- boxes --------------------------------------------------------------------

void ShowMessageBox(int centreColumn, int topRow, std::string_view text, uint8_t attr) {
  int half = BoxHalfWidth(text, 2);
  OpenDialog(centreColumn - half, topRow, centreColumn + half, topRow + 2, "", kBoxTitleAttr,
             kBoxFrameAttr);
  uint8_t before = cp::TextAttr();
  cp::SetTextAttr(attr);
  cp::ClearWindow();
  PutText(3, 1, text, attr);
  cp::SetTextAttr(before);
}

uint8_t PromptKey(int cursorOffset, std::string_view message, std::string_view title) {
  int half = BoxHalfWidth(message, 3);
  std::string framed(1, ' ');
  framed.append(title).push_back(' ');
  OpenDialog(32 - half, 21, 32 + half, 23, framed, kBoxTitleAttr, kBoxFrameAttr);
  cp::SetTextAttr(0x4F);
  cp::ClearWindow();
  cp::WriteText(message);
  cp::GotoXY(static_cast<int>(message.size()) + cursorOffset, 1);
  uint8_t key = cp::ReadKey();
  CloseDialog();
  return key;
}

void ShowErrorBox(std::string_view message) {
  HideCursor();
  uint8_t remembered = cp::TextAttr();
  int half = BoxHalfWidth(message, 8);
  OpenDialog(40 - half, 12, 40 + half, 14, "Error", kBoxTitleAttr, kBoxFrameAttr);
  cp::SetTextAttr(kBoxTitleAttr);
  cp::ClearWindow();
  PutText(3, 1, std::string(message) + "Press ", kBoxTitleAttr);
  PutText(static_cast<int>(message.size()) + 10, 1, "ESC.", kBoxFrameAttr);
  // Whole key codes: the scan code of an extended key is no ESC.
  while (ReadKeyCode() != cp::key::Esc) {
  }
  CloseDialog();
  SetCursorNormal();
  cp::SetTextAttr(remembered);
}

void DrawDoubleBox(int x1, int y1, int x2, int y2, uint8_t colour) {
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | (colour & 0x0F)));
  const std::string edge(static_cast<size_t>(std::max(x2 - x1 - 1, 0)), '\xCD');
  cp::GotoXY(x1, y1);
  cp::WriteText("\xC9" + edge + "\xBB");
  for (int y = y1 + 1; y < y2; ++y) {
    cp::GotoXY(x2, y);
    cp::WriteChar(0xBA);
  }
  cp::GotoXY(x2, y2);
  cp::WriteChar(0xBC);
  cp::GotoXY(x1, y2);
  cp::WriteText("\xC8" + edge);
  for (int y = y1 + 1; y < y2; ++y) {
    cp::GotoXY(x1, y);
    cp::WriteChar(0xBA);
  }
}

// --- fields, menus, input -----------------------------------------------------

void WriteAt(int column, int row, std::string_view text) { PutText(column, row, text, cp::TextAttr()); }

void WriteHotItem(int column, int row, std::string_view text, uint8_t restAttr, uint8_t firstAttr) {
  if (text.empty()) return;
  PutText(column, row, text.substr(0, 1), firstAttr);
  PutText(column + 1, row, text.substr(1), restAttr);
}

void BlankField(int column, int row, int count) {
  PutCharRun(column, row, count, kFullBlock, static_cast<uint8_t>(cp::TextAttr() >> 4));
}

void ToggleBar(int column, int row, int count, uint8_t mask) {
  for (int i = 0; i < count; ++i) ToggleCellAttribute(column + i, row, mask);
}

std::string EditLine(int column, int row, int maxLength, std::string_view proposal) {
  return EditLine(column, row, maxLength, proposal, nullptr);
}

std::string EditLine(int column, int row, int maxLength, std::string_view proposal, bool* escaped) {
  if (escaped) *escaped = false;
  const int n = std::clamp(maxLength, 0, 255);
  // A full field takes no more characters: what the operator typed first
  // is what he meant (the start of a TX description, of a file name), and a
  // text scrolling out at the front would be stored without it.
  std::string s(proposal.substr(0, static_cast<size_t>(n)));
  auto fits = [&] { return static_cast<int>(s.size()) < n; };
  ShowEditText(column, row, n, s, true);

  uint8_t key = cp::ReadKey();
  if (key == 0) {
    FlushKeyboard();
  } else if (key >= 32) {
    // A control key first keeps the proposal as Backspace does: a stray
    // Ctrl-J or Tab must not become the whole text (it would end up inside
    // a file name or a text line).
    s.assign(n > 0 ? 1 : 0, static_cast<char>(key));
  }
  while (key != cp::key::Enter) {
    if (key == cp::key::Esc) {
      s.clear();
      if (escaped) *escaped = true;
      break;
    }
    ShowEditText(column, row, n, s, true);
    key = cp::ReadKey();
    if (key == cp::key::Backspace) {
      if (!s.empty()) s.pop_back();
    } else if (key == 0) {
      FlushKeyboard();
    } else if (key >= 32 && fits()) {
      s.push_back(static_cast<char>(key));
    }
  }
  ShowEditText(column, row, n, s, false);
  return s;
}

uint8_t MenuPick(int x1, int y1, int x2, int y2, int initialRow, uint8_t mask,
                 std::string_view hotLetters) {
  return RunMenu(x1, y1, x2, y2, initialRow, mask, hotLetters, false);
}

uint8_t MenuPickKeep(int x1, int y1, int x2, int y2, int initialRow, uint8_t mask,
                     std::string_view hotLetters) {
  return RunMenu(x1, y1, x2, y2, initialRow, mask, hotLetters, true);
}

// --- keys, cursor, small operations -------------------------------------------

uint16_t ReadKeyCode() {
  uint8_t ch = cp::ReadKey();
  if (ch != 0) return ch;
  return static_cast<uint16_t>(cp::ReadKey() * 256);
}

void FlushKeyboard() {
  while (cp::KeyPressed()) cp::ReadKey();
}

int LetterPosition(std::string_view text, char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  size_t at = text.find(letter);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void SetCursorMiddle() { cp::SetCursorShape(3, 6); }
void SetCursorBottom() { cp::SetCursorShape(30, 31); }
void SetCursorBlock() { cp::SetCursorShape(0, 31); }
void HideCursor() { cp::SetCursorShape(32, 32); }
void SetCursorNormal() { cp::SetCursorShape(6, 7); }

void Beep(int frequencyHz, int durationMs) {
  cp::Tone(frequencyHz);
  if (durationMs > 0) WaitMilliseconds(static_cast<uint32_t>(durationMs));
  cp::NoTone();
}

bool IsValidBaseName(std::string_view text) {
  text = text.substr(0, 12);
  if (text.empty()) return false;
  constexpr std::string_view kForbidden = " ()*+,./:;<=>?[\\]";
  return text.find_first_of(kForbidden) == std::string_view::npos;
}

std::string FormatReal(double value, int width, int decimals) {
  width = std::clamp(width, 0, 255);
  decimals = std::clamp(decimals, 0, 255);
  char text[512];
  if (decimals == 0) {
    // std::round takes halves away from zero; + 0.0 turns -0 into 0.
    std::snprintf(text, sizeof text, "%*.0f", width, std::round(value) + 0.0);
  } else if (decimals < width || width == 0) {
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  } else {
    // The exponent form: as many mantissa digits as the width leaves after
    // sign, "d.", and "E+dd".
    int digits = std::max(width - 7, 1);
    std::snprintf(text, sizeof text, "%*.*E", width, digits, value);
  }
  return text;
}

}  // namespace console
