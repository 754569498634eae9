/*
 * Edits the notebook entries in place, six rows at a time, and can hand one over to the QSO being
 * typed. NotebookWindow runs a loop over single fields: EditNotebookField works on a copy of the
 * text and returns the key that ended it, the text is stored, and then the key decides where to
 * go. View ties the entry number to its screen row, and the moving functions keep the two in step.
 * notebook.count includes the free line at the end, which matters when the window closes and the
 * file is written.
 */
#include "korvant/app/notebookwindow.h"

#include <algorithm>
#include <string>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/locator.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/engine/output/outtext.h"
#include "korvant/state/contest.h"
#include "korvant/state/notebook.h"
#include "korvant/state/points.h"
#include "korvant/state/qsotable.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

constexpr int kRows = 6;
constexpr uint16_t kCtrlN = 14;

struct Column {
  int x;
  int width;
};
constexpr Column kCall{2, 14}, kLocator{17, 6}, kQrb{24, 5}, kRemarks{32, 19};

// Where the window stands: the entry being edited and its row.
struct View {
  // Entry numbers and rows both count from 1. The top row shows entry current - row + 1, and each
  // move has to keep that true.
  int current = 1;
  int row = 1;
};

// Entry numbers index the array directly, from 1 to kNotebookCapacity; the window does not use
// element 0.
NotebookEntry& Entry(int n) { return notebook.entries[static_cast<std::size_t>(n)]; }
int& Highest() { return notebook.count; }

void DrawQrb(int row, int16_t qrb) { console::WriteField(kQrb.x, row, kQrb.width, RightAligned(qrb, kQrb.width)); }

void DrawEntry(int row, int n) {
  const NotebookEntry& e = Entry(n);
  console::WriteField(kCall.x, row, kCall.width, Text(e.call));
  console::WriteField(kLocator.x, row, kLocator.width, Text(e.locator));
  DrawQrb(row, e.qrb);
  console::WriteField(kRemarks.x, row, kRemarks.width, Text(e.remarks));
}

// Entries first.. on rows 1..6, as far as the highest entry reached.
void DrawFrom(int first) {
  cp::ClearWindow();
  for (int row = 1; row <= kRows && first + row - 1 <= Highest(); ++row) DrawEntry(row, first + row - 1);
}

void OpenHelp() {
  console::OpenDialog(45, 18, 78, 25, " NOTEBOOK HELP ", 11, 11);
  cp::ClearWindow();
  console::WriteAt(1, 1, " \x18       -  ONE UP");
  console::WriteAt(1, 2, " \x19       -  ONE DOWN");
  console::WriteAt(1, 3, " TAB     -  JUMP TO NEXT FIELD");
  console::WriteAt(1, 4, " CTR-N   -  SAVE NOTES TO FILE");
  console::WriteAt(1, 5, " CTR-ENT -  COPY RECORD TO LOG");
  console::WriteAt(1, 6, " ESC     -  EXIT");
}

// Checked after letters are made capital. Besides the blank it takes the range from '&' to 'z',
// which holds digits, '/' and capitals; '!' to '%' and everything from '{' on are refused.
bool Accepted(uint16_t code) { return code == ' ' || (code >= '&' && code <= 'z'); }

// One field of the current entry's row. Returns the key that ended it:
// Enter, Tab, Ctrl-Enter, Esc, or Up/Down when there is an entry to go to.
uint16_t EditNotebookField(const Column& c, std::string& text, bool callField, const View& view) {
  // The cursor's place in the text, from 1 to one past its last character.
  int index = 1;
  for (;;) {
    console::WriteField(c.x, view.row, c.width, text);
    cp::GotoXY(c.x + index - 1, view.row);
    uint16_t code = console::ReadKeyCode();
    if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
    int length = static_cast<int>(text.size());
    switch (code) {
      case key::Enter:
      case key::Tab:
      case key::CtrlEnter:
      case key::Esc: return code;
      case key::Up:
        // Up and Down leave the field only when there is an entry on that side, so MoveUp and
        // MoveDown need no check of their own.
        if (view.current > 1) return code;
        break;
      case key::Down:
        if (view.current < Highest()) return code;
        break;
      case kCtrlN:
        if (callField) SaveNotebook();
        break;
      case key::Backspace:
        // Takes the last character of the text, wherever the cursor stands; Del takes the one
        // under the cursor.
        if (length > 0) text.pop_back();
        break;
      case key::Del:
        if (index <= length) text.erase(static_cast<std::size_t>(index - 1), 1);
        break;
      case key::Left:
        if (index > 1) --index;
        break;
      case key::Right:
        if (index <= length && index < c.width) ++index;
        break;
      default:
        if (code < 256 && Accepted(code) && length < c.width) {
          // Typing overwrites inside the text and appends at its end: "JO62" with the cursor on
          // the O and K typed becomes "JK62". A full field takes no character until one is
          // deleted.
          std::size_t at = static_cast<std::size_t>(std::min(index, length + 1) - 1);
          if (static_cast<int>(at) < length) text.erase(at, 1);
          text.insert(at, 1, static_cast<char>(code));
          ++index;
        }
        break;
    }
    // After a deletion the cursor may stand too far right: "ABC" with index 4 becomes "AB", and
    // index goes back to 3.
    index = std::min(index, static_cast<int>(text.size()) + 1);
  }
}

void MoveUp(View& v) {
  --v.current;
  if (v.row > 1)
    --v.row;
  else
    DrawFrom(v.current);
}

// The cursor goes down as far as row 6, then the list scrolls: from entry 6 on row 6 to entry 7,
// entries 2 to 7 are drawn and the row stays 6.
void MoveDown(View& v) {
  ++v.current;
  if (v.row < kRows)
    ++v.row;
  else
    DrawFrom(v.current - kRows + 1);
}

// A box over the window until a key: what is typed on the last line would
// otherwise be lost without a word.
void TellNotebookFull() {
  console::WindowState saved;
  console::SaveWindowState(saved);
  console::ShowMessageBox(40, 11, kNotebookFullNotice, console::kBoxTitleAttr);
  console::ReadKeyCode();
  console::CloseDialog();
  console::RestoreWindowState(saved);
}

// Enter in the remarks: on to the next line (no further than the last
// entry the notebook holds).
void NewLine(View& v) {
  // On the last entry Enter opens no new line; the caller only goes back to its call field.
  if (v.current >= kNotebookCapacity) return;
  ++v.current;
  // Grows only when the cursor passes the end; Enter on an earlier line just moves down.
  Highest() = std::max(Highest(), v.current);
  if (v.row < kRows) {
    ++v.row;
    DrawEntry(v.row, v.current);
  } else {
    DrawFrom(v.current - kRows + 1);
  }
  if (v.current == kNotebookCapacity) TellNotebookFull();
}

void ComputeQrb(NotebookEntry& e, int row) {
  std::string locator = Text(e.locator);
  // Only a valid locator of exactly six characters gives a distance; anything else sets 0, which
  // also clears an older value.
  e.qrb = locator.size() == 6 && IsValidLocator(locator) ? QrbFromOwnPosition(locator).distance : int16_t{0};
  DrawQrb(row, e.qrb);
}

void CopyToNewQso(const NotebookEntry& e) {
  // Only call and locator are replaced; the other fields of the new QSO stay as they are.
  QsoRecord& r = Qso(qsoTable.newNumber);
  SetText(r.call, Text(e.call));
  SetText(r.locator, Text(e.locator));
}

enum class Place { Call, Locator, Remarks };

const Column& ColumnOf(Place p) { return p == Place::Call ? kCall : p == Place::Locator ? kLocator : kRemarks; }

std::string NoteText(const NotebookEntry& e, Place p) {
  if (p == Place::Call) return Text(e.call);
  return p == Place::Locator ? Text(e.locator) : Text(e.remarks);
}

void SetNoteText(NotebookEntry& e, Place p, const std::string& text) {
  if (p == Place::Call)
    SetText(e.call, text);
  else if (p == Place::Locator)
    SetText(e.locator, text);
  else
    SetText(e.remarks, text);
}

}  // namespace

void NotebookWindow() {
  OpenHelp();
  View v;
  // Starts on the free line at the end, kept within the valid entry numbers.
  v.current = std::clamp(Highest(), 1, kNotebookCapacity);
  cp::SetTextAttr(Attr(1, cp::TextAttr() & 0x0F));
  console::OpenDialog(24, 2, 78, 9, "CALL\xCD\xCD\xCD\xCD\xCD\xCD\xCD" "LOC\xCD\xCD\xCD\xCD\xCDQRB\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCDREMARKS", 11, 11);
  cp::ClearWindow();
  // The inside of the frame: screen rows 3 to 8 are the six rows of kRows, so row 1 is the first
  // line below the title.
  cp::SetWindow(25, 3, 77, 8);
  // With 10 entries the window starts at entry 5 and the cursor on row 6; with 3 it starts at
  // entry 1 and the cursor on row 3.
  int first = std::max(1, v.current - kRows + 1);
  v.row = v.current - first + 1;
  DrawFrom(first);
  if (v.current == kNotebookCapacity) TellNotebookFull();
  Place place = Place::Call;
  for (bool open = true; open;) {
    NotebookEntry& e = Entry(v.current);
    std::string text = NoteText(e, place);
    uint16_t code = EditNotebookField(ColumnOf(place), text, place == Place::Call, v);
    // Stored before the key is acted on: the copy, the distance and the redrawing all read the
    // entry, not `text`. Esc keeps what was typed, too.
    SetNoteText(e, place, text);
    switch (code) {
      case key::Esc: open = false; break;
      case key::CtrlEnter: CopyToNewQso(e); open = false; break;
      // `place` is left alone, so Up and Down stay in the same column.
      case key::Up: MoveUp(v); break;
      case key::Down: MoveDown(v); break;
      case key::Enter:
      case key::Tab:
        if (place == Place::Call) {
          place = Place::Locator;
        } else if (place == Place::Locator) {
          // Only Enter works out the distance; Tab passes on and leaves the stored one.
          if (code == key::Enter) ComputeQrb(e, v.row);
          place = Place::Remarks;
        } else {
          if (code == key::Enter) NewLine(v);
          place = Place::Call;
        }
        break;
      default: break;
    }
  }
  // A line typed but not ended with Enter is kept too: the free line holds
  // text, so it becomes an entry of the file.
  const NotebookEntry& last = Entry(Highest());
  if (Highest() < kNotebookCapacity && (!IsEmpty(last.call) || !IsEmpty(last.locator) || !IsEmpty(last.remarks)))
    ++Highest();
  cp::SetWindow(25, 3, 77, 8);
  // Two dialogs are open, so two are closed: the notebook first, then the help below it.
  console::CloseDialog();
  console::CloseDialog();
  // Has to follow the count's correction above, or the line typed last would be missing from the
  // file.
  SaveNotebook();
  OpenLogWindow();
}

bool SaveNotebook() {
  return WriteOrAsk([] { return TryWriteNotebook(contest.baseName, notebook); }, "go on without it");
}

}  // namespace korvant
