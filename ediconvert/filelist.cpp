#include "ediconvert/filelist.h"

#include <string>
#include <vector>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "console/window.h"

namespace ediconvert {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr int kNamesPerRow = 5;
constexpr int kColumnWidth = 14;
constexpr int kMaxRows = 11;
constexpr uint8_t kNameAttr = 14;

void WriteFreeSpace(int row, uint8_t frameAttr) {
  // Whole kB first, as the figure is meant to read.
  double kb = static_cast<double>(files::FreeSpace() / 1000);
  console::PutText(2, row, console::FormatReal(kb, 8, 0) + " kB free", static_cast<uint8_t>(frameAttr + 2));
}

}  // namespace

int ShowFileList(int x1, int y1, int x2, std::string_view pattern, uint8_t titleAttr, uint8_t frameAttr) {
  const std::vector<std::string> names = files::FindAll(pattern);
  const int count = static_cast<int>(names.size());
  int rows = count / kNamesPerRow + (count % kNamesPerRow != 0 ? 1 : 0);
  if (rows > kMaxRows) rows = kMaxRows;
  console::OpenDialog(x1, y1, x2, y1 + rows + 2, " ARCHIVED FILES ", titleAttr, frameAttr);
  cp::ClearWindow();
  int column = 0, row = 1;
  for (const std::string& name : names) {
    if (name.starts_with(".")) continue;
    // The free-space line has the row below the names; a page waits only
    // when another name follows, so the last one stays for the prompts.
    if (row > rows) {
      WriteFreeSpace(rows + 1, frameAttr);
      console::ReadKeyCode();
      cp::ClearWindow();
      row = 1;
    }
    console::PutText(kColumnWidth * column + 3, row, name.substr(0, kColumnWidth - 1), kNameAttr);
    if (++column == kNamesPerRow) {
      column = 0;
      ++row;
    }
  }
  WriteFreeSpace(rows + 1, frameAttr);
  return y1 + rows + 3;
}

}  // namespace ediconvert
