/*
 * Finds the files first, so that the dialog can be sized before it opens, then fills it row by row
 * with a key wait between pages. The free space is written again for each page because clearing
 * the window wipes it.
 */
#include "korvant/output/archive.h"

#include <string>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "console/window.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr int kNamesPerRow = 5;
constexpr int kMaxRows = 11;
constexpr int kPageRows = 12;
constexpr uint8_t kNameAttr = 14;

void WriteFreeSpace(int row, uint8_t frameAttr) {
  // Thousands of bytes, not units of 1024.
  double kb = static_cast<double>(files::FreeSpace()) / 1000.0;
  console::PutText(2, row, console::FormatReal(kb, 8, 0) + " kB free", static_cast<uint8_t>(frameAttr + 2));
}

}  // namespace

int ShowArchivedFiles(int x1, int y1, int x2, std::string_view pattern, uint8_t titleAttr,
                      uint8_t frameAttr) {
  std::vector<std::string> names = files::Find(pattern);
  int count = static_cast<int>(names.size());
  // Rounded up: 7 names give 1 + 1 = 2 rows, so the dialog ends at y1 + 4 and the caller gets y1 +
  // 5. Names skipped below for a leading dot count here too.
  int rows = count / kNamesPerRow + (count % kNamesPerRow != 0 ? 1 : 0);
  if (rows > kMaxRows) rows = kMaxRows;
  console::OpenDialog(x1, y1, x2, y1 + rows + 2, " ARCHIVED CONTEST FILES ", titleAttr, frameAttr);
  cp::ClearWindow();
  int c = 0, r = 1;
  for (const std::string& name : names) {
    if (name.starts_with(".")) continue;
    // A full page waits for a key only when another name follows, so that
    // the last page stays on screen for the prompt.
    if (r > kPageRows) {
      WriteFreeSpace(rows + 1, frameAttr);
      console::ReadKeyCode();
      cp::ClearWindow();
      r = 1;
    }
    // Columns start at 3, 17, 31, 45 and 59; a name without a dot is shown whole.
    console::PutText(14 * c + 3, r, name.substr(0, name.find('.')), kNameAttr);
    if (++c > kNamesPerRow - 1) {
      c = 0;
      ++r;
    }
  }
  WriteFreeSpace(rows + 1, frameAttr);
  return y1 + rows + 3;
}

}  // namespace korvant
