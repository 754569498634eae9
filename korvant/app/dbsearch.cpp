// Alt-D and Ctrl-X: the database searched by the beginning of a call or a
// locator, and its last record taken back (a wrong automatic update).
#include <algorithm>

#include "console/dialog.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/app/editors.h"
#include "korvant/app/logwindow.h"
#include "korvant/state/contest.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

constexpr int kHitRows = 22;
constexpr size_t kShownChars = 14;  // call and locator

// Cuts or pads to exactly 14 characters, so that the arrow and the bands behind it line up in each
// row of the list.
std::string Shown(std::string_view text) {
  std::string s(text.substr(0, kShownChars));
  s.resize(kShownChars, ' ');
  return s;
}
// The band byte sits directly behind the shown characters, at index 14. A record of 14 characters
// or fewer has none and yields 0.
uint8_t BandByte(std::string_view text) {
  return text.size() > kShownChars ? static_cast<uint8_t>(text[kShownChars]) : 0;
}

// Pads on the left and never cuts: Right(7, 3) gives two blanks and "7", Right(1234, 3) gives
// "1234".
std::string Right(int value, size_t width) {
  std::string s = std::to_string(value);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string AskSearchText() {
  // Keeps the low four bits (foreground) and sets the background to 1, so 0x0F becomes 0x1F.
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x0F) | 0x10));
  console::OpenDialog(50, 2, 75, 4, " SEARCH DBASE ", 11, 12);
  cp::ClearWindow();
  std::string text = console::UpCaseText(console::EditLine(3, 1, 15, ""));
  console::CloseDialog();
  return text;
}

void ShowTooManyHits() {
  console::OpenDialog(50, 2, 76, 6, " SEARCH INFO ", 11, 12);
  console::HideCursor();
  cp::ClearWindow();
  console::WriteAt(1, 1, " Over 150 hits!");
  console::WriteAt(1, 2, " Your search should be");
  console::WriteAt(1, 3, " more precise...");
  console::ReadKeyCode();
  console::CloseDialog();
}

void ListHits(const std::vector<std::string>& hits) {
  const int count = static_cast<int>(hits.size());
  console::OpenDialog(45, 2, 78, 25, " " + std::to_string(count) + " RECORDS FOUND ", 11, 12);
  console::HideCursor();
  // The number of hits scrolled off above the window; row i shows hit i + offset.
  int offset = 0;
  for (;;) {
    cp::ClearWindow();
    for (int i = 1; i <= kHitRows && i + offset <= count; ++i) {
      const std::string& hit = hits[static_cast<size_t>(i + offset - 1)];
      console::WriteAt(1, i, " " + Right(i + offset, 3) + " " + Shown(hit) + " \x1A " + BandBits(BandByte(hit)));
    }
    uint16_t code = console::ReadKeyCode();
    if (code == key::Esc) break;
    if ((code == key::Up || code == key::PgUp) && offset > 0) --offset;
    // PgUp and PgDn move one line like the arrows. With 30 hits the offset stops at 8, when the
    // window shows hits 9 to 30.
    if ((code == key::Down || code == key::PgDn) && kHitRows + offset < count) ++offset;
  }
  console::CloseDialog();
}

}  // namespace

void SearchDatabase() {
  if (contest.dbaseMode == DbaseMode::OFF) return;
  std::string text = AskSearchText();
  // Esc (or nothing typed) asks for nothing: an empty text would list the
  // whole database.
  if (!text.empty()) {
    std::vector<std::string> hits = FindDatabaseHits(text);
    // Reaching the limit already counts as too many, so ListHits gets at most kMaxSearchHits - 1
    // records.
    if (static_cast<int>(hits.size()) >= kMaxSearchHits)
      ShowTooManyHits();
    else
      ListHits(hits);
  }
  console::FlushKeyboard();
  ShowInsertModeCursor();
  OpenLogWindow();
}

bool DeleteLastRecord() {
  // False means that no dialog was possible in this database mode. An empty database and a refused
  // deletion both return true, so the result does not tell whether a record went.
  if (contest.dbaseMode != DbaseMode::AU) return false;
  const int n = callLocDb.allocated ? callLocDb.count : 0;
  if (n == 0) return true;
  // The text is drawn before RemoveLastRecord can take the record away, and is not used after
  // that.
  std::string_view text = RecordText(callLocDb.records[static_cast<size_t>(n - 1)]);
  console::OpenDialog(12, 21, 50, 24, " DELETE LAST DB RECORD ", 11, 11);
  cp::ClearWindow();
  console::WriteAt(1, 1, "  " + Right(n, 4) + "  " + Shown(text) + " -> " + BandBits(BandByte(text)));
  console::WriteAt(1, 2, "            DELETE ? Y/N");
  cp::GotoXY(24, 2);
  uint16_t code = console::ReadKeyCode();
  if (code == 'Y' || code == 'y') RemoveLastRecord();
  console::FlushKeyboard();
  console::CloseDialog();
  return true;
}

}  // namespace korvant
