/*
 * Fills the shared operatorData with the five values for the label, either read from a .USR file
 * or typed in. ChooseOperatorFile offers labelLog.operatorFiles as a menu, so ListFiles("USR") has
 * to run first. A picked name goes straight to ReadOperatorFile; NEW FILE, Esc or an empty list
 * leads to EditOperatorData, which reads the named file if it exists and otherwise asks for the
 * values and offers to save them. fileName is set before a read or save, because both take their
 * path from it.
 */
#include "labelprint/operator.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/dialog.h"
#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "console/window.h"
#include "labelprint/colours.h"
#include "labelprint/logs.h"
#include "labelprint/program.h"

namespace labelprint {

OperatorData operatorData;

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;
namespace key = console::platform::key;

constexpr uint8_t kBarMask = 0x40;
constexpr uint8_t kItemAttr = 0x07, kNewFileAttr = 0x0F;  // on black
// The bar covers columns 5-20: one blank, then the 15 characters of "A.  NEW FILE...", which
// starts in column 6.
constexpr int kBarColumn = 5, kBarWidth = 16;
// Rows 3-24 of the screen: what the OPERATOR FILE dialog can show.
constexpr int kMenuRoom = 22;
constexpr size_t kTypedNameWidth = 12;  // room behind the prompt; 8 of them count
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The row after the last file is NEW FILE. kLetters supplies the letter, so row must stay below
// 26; the limit of 22 files gives at most 23 rows.
std::string MenuItem(size_t row) {
  const FileList& list = labelLog.operatorFiles;
  std::string text(1, kLetters[row]);
  text += ".  ";
  text += row < list.size() ? list[row] : "NEW FILE... ";
  return text;
}

// The 23 blanks fill the whole interior (screen columns 55-77), so a short name scrolled in leaves
// nothing of a longer one behind.
void DrawMenuRow(int windowRow, size_t item) {
  const uint8_t attr = item < labelLog.operatorFiles.size() ? kItemAttr : kNewFileAttr;
  console::PutCharRun(1, windowRow, 23, ' ', attr);
  console::PutText(6, windowRow, MenuItem(item), attr);
}

// The menu for more rows than the dialog can show: the same bar, keys and
// hot letters as MenuPick, the rows scrolling under it.
uint8_t ScrollingPick(int count, int visible, int initial) {
  int r = initial;
  // An initial row beyond the first page starts at the bottom: with 23 rows, 22 visible and
  // initial 22, top is 1 and the bar is on window row 22.
  int top = std::max(0, r - visible + 1);
  auto draw = [&] {
    for (int i = 0; i < visible; ++i) DrawMenuRow(i + 1, static_cast<size_t>(top + i));
    console::ToggleBar(kBarColumn, r - top + 1, kBarWidth, kBarMask);
  };
  console::HideCursor();
  draw();
  uint16_t code = 0;
  do {
    code = console::ReadKeyCode();
    int next = r;
    if (code < 256) {
      // Only the letters of existing rows are searched. A letter just moves the bar; choosing
      // still takes Enter.
      int p = console::LetterPosition(kLetters.substr(0, static_cast<size_t>(count)), static_cast<char>(code));
      if (p > 0) next = p - 1;
    } else if (code == key::Up && r > 0) {
      next = r - 1;
    } else if (code == key::Down && r < count - 1) {
      next = r + 1;
    }
    // continue jumps to the loop condition, so Enter and Esc, which leave next equal to r, still
    // end the loop.
    if (next == r) continue;
    // The bar's window row is computed from r and top, so the bar comes off before either changes.
    console::ToggleBar(kBarColumn, r - top + 1, kBarWidth, kBarMask);
    r = next;
    if (r < top || r >= top + visible) {
      // Scrolls just far enough to show r: as the first visible row when moving up, as the last
      // when moving down. A letter can jump several rows at once.
      top = std::clamp(r < top ? r : r - visible + 1, 0, count - visible);
      draw();
    } else {
      console::ToggleBar(kBarColumn, r - top + 1, kBarWidth, kBarMask);
    }
  } while (code != key::Enter && code != key::Esc);
  console::ToggleBar(kBarColumn, r - top + 1, kBarWidth, kBarMask);
  console::SetCursorNormal();
  return code == key::Esc ? console::kMenuEscape : static_cast<uint8_t>(r);
}

// A line typed behind the text at the cursor; the cursor then goes to the
// start of the next row, as after a line read from the console.
std::string ReadLine(size_t width) {
  const int column = cp::WhereX(), row = cp::WhereY();
  std::string s = console::EditLine(column, row, static_cast<int>(width), "");
  // Back to the input position first, so the line break leads to the row below the prompt wherever
  // editing ended.
  cp::GotoXY(column, row);
  cp::WriteText("\r\n");
  return s.substr(0, width);
}

std::string Ask(std::string_view prompt, size_t width) {
  cp::WriteText(prompt);
  return ReadLine(width);
}

std::string TypedFileName() {
  constexpr std::string_view kPrompt = "  Enter name of the OPERATOR file : ";
  for (;;) {
    const int row = cp::WhereY();
    cp::WriteText(kPrompt);
    const int column = cp::WhereX();
    std::string base = OperatorBaseName(console::EditLine(column, row, kTypedNameWidth, ""));
    if (!base.empty()) {
      cp::GotoXY(column, row);
      cp::WriteText("\r\n");
      return base;
    }
    // A name with a path character, or none at all, could never be
    // created: the same row asks again.
    cp::GotoXY(1, row);
    cp::ClearToLineEnd();
  }
}

void AskValues() {
  OperatorData& o = operatorData;
  o.call = console::UpCaseText(Ask("  Enter your call-sign : ", kCallWidth));
  cp::WriteText("  Equipment description :\r\n");
  o.tx = console::UpCaseText(Ask("  TX/RX (max.14 char) : ", kTxWidth));
  o.ant = console::UpCaseText(Ask("  ANT   (max.14 char) : ", kAntWidth));
  o.locator = console::UpCaseText(Ask("  Your LOCATOR        : ", kLocatorWidth));
  cp::WriteText("  ------------------------\r\n");
  o.name = Ask("  your NAME (max.8 char) : ", kNameWidth);
}

void ShowValues() {
  const OperatorData& o = operatorData;
  cp::WriteText("\r\n  Following info will be printed on labels :\r\n");
  cp::WriteText("  Call  -  " + o.call + "\r\n");
  cp::WriteText("  TX    -  " + o.tx + "\r\n");
  cp::WriteText("  ANT   -  " + o.ant + "\r\n");
  cp::WriteText("  LOC   -  " + o.locator + "\r\n");
  cp::WriteText("  NAME  -  " + o.name + "\r\n");
  cp::WriteText("  =========================\r\n\r\n");
}

void OfferSave() {
  const OperatorData& o = operatorData;
  cp::WriteText("  Do you wish to save ? (Y/N)");
  // Column 26 is the Y of "(Y/N)".
  cp::GotoXY(26, cp::WhereY());
  uint8_t answer = cp::ReadKey();
  if (answer == 0) cp::ReadKey();  // an extended key answers no, and is gone
  if (answer != key::Enter && answer != 'Y' && answer != 'y') return;
  // ReadOperatorFile tells the values apart by line position alone, so this order must match the
  // one there.
  cp::files::Replace(o.fileName, cp::files::JoinLines({o.call, o.tx, o.ant, o.locator, o.name}));
  cp::WriteText("\r\n  Info saved in " + o.fileName + " file !  any key...");
  cp::WaitForKey(-1);
  console::FlushKeyboard();
}

}  // namespace

void ResetOperatorData() { operatorData = OperatorData{}; }

// The cut to 8 characters comes before the search for a point. "station1.usr" gives STATION1,
// "ab.usr" gives AB, and ".usr" gives an empty string, which makes TypedFileName ask again.
std::string OperatorBaseName(std::string_view typed) {
  std::string s(typed.substr(0, 8));
  if (size_t point = s.find('.'); point != std::string::npos) s.erase(point);
  s = console::UpCaseText(s);
  return console::IsValidBaseName(s) ? s : std::string();
}

void ReadOperatorFile() {
  OperatorData& o = operatorData;
  std::optional<std::string> bytes = files::ReadAll(o.fileName, files::kShortTextMaxBytes);
  if (!bytes) cp::FatalIo("open", o.fileName, ENOENT);
  std::vector<std::string> lines = files::SplitLines(*bytes);
  // A short file is padded to five lines so that the indexes below exist; lines beyond the fifth
  // are ignored. Overlong values are cut to their widths, and upper or lower case stays as stored.
  lines.resize(std::max<size_t>(lines.size(), 5));
  o.call = lines[0].substr(0, kCallWidth);
  o.tx = lines[1].substr(0, kTxWidth);
  o.ant = lines[2].substr(0, kAntWidth);
  o.locator = lines[3].substr(0, kLocatorWidth);
  o.name = lines[4].substr(0, kNameWidth);
}

void EditOperatorData() {
  OperatorData& o = operatorData;
  SetBackground(1);
  console::OpenDialog(2, 2, 52, 20, " USER DATA ", 14, 10);
  cp::ClearWindow();
  o.typedName = TypedFileName();
  o.fileName = o.typedName + ".USR";
  if (files::Exists(o.fileName)) {
    ReadOperatorFile();
  } else {
    AskValues();
    ShowValues();
    OfferSave();
  }
  console::CloseDialog();
}

void ChooseOperatorFile() {
  LabelLog& g = labelLog;
  OperatorData& o = operatorData;
  if (g.operatorFiles.empty()) {
    EditOperatorData();
    ShowOperatorPanel();
    return;
  }
  const int n = static_cast<int>(g.operatorFiles.size());
  const int rows = n + 1;  // the names and NEW FILE...
  const int visible = std::min(rows, kMenuRoom);
  SetBackground(0);
  console::OpenDialog(54, 2, 78, visible + 3, " OPERATOR FILE ", 14, 12);
  cp::ClearWindow();
  for (int k = 0; k < visible; ++k) DrawMenuRow(k + 1, static_cast<size_t>(k));
  // The list may have shrunk since the row was remembered: row 5 with only 2 files left becomes
  // row 2, NEW FILE.
  g.operatorRow = std::min(g.operatorRow, rows - 1);
  uint8_t row = visible == rows ? console::MenuPick(kBarColumn, 1, 21, rows, g.operatorRow, kBarMask,
                                                    kLetters.substr(0, static_cast<size_t>(rows)))
                                : ScrollingPick(rows, visible, g.operatorRow);
  if (row != console::kMenuEscape) g.operatorRow = row;
  if (row == console::kMenuEscape || row == n) {
    console::CloseDialog();
    EditOperatorData();
  } else {
    o.fileName = g.operatorFiles[row] + ".USR";
    ReadOperatorFile();
    console::CloseDialog();
  }
  ShowOperatorPanel();
}

}  // namespace labelprint
