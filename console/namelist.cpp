#include "console/namelist.h"

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "console/window.h"

namespace console {

namespace {

namespace files = platform::files;

constexpr int kNamesPerRow = 5;
constexpr int kColumnWidth = 14;
constexpr int kMaxRows = 11;
constexpr uint8_t kNameAttr = 14;

void WriteFreeSpace(int row, uint8_t frameAttr) {
  // Whole kB: the figure never claims a part of a kB that is not there.
  double kb = static_cast<double>(files::FreeSpace() / 1000);
  PutText(2, row, FormatReal(kb, 8, 0) + " kB free", static_cast<uint8_t>(frameAttr + 2));
}

std::string Shown(const std::string& name, bool withoutExtension) {
  std::string shown = withoutExtension ? name.substr(0, name.find('.')) : name;
  // One blank stays between neighbours.
  return shown.substr(0, kColumnWidth - 1);
}

}  // namespace

int ShowNameList(const NameListFrame& f, const std::vector<std::string>& entries) {
  const int count = static_cast<int>(entries.size());
  int rows = count / kNamesPerRow + (count % kNamesPerRow != 0 ? 1 : 0);
  if (rows > kMaxRows) rows = kMaxRows;
  OpenDialog(f.x1, f.y1, f.x2, f.y1 + rows + 2, f.title, f.titleAttr, f.frameAttr);
  platform::ClearWindow();
  int column = 0, row = 1;
  for (const std::string& name : entries) {
    if (name.starts_with(".")) continue;
    // The row below the names is the free-space line's. A page waits only
    // when another name follows, so the last one stays for the prompt.
    if (row > rows) {
      WriteFreeSpace(rows + 1, f.frameAttr);
      ReadKeyCode();
      platform::ClearWindow();
      row = 1;
    }
    PutText(kColumnWidth * column + 3, row, Shown(name, f.withoutExtension), kNameAttr);
    if (++column == kNamesPerRow) {
      column = 0;
      ++row;
    }
  }
  WriteFreeSpace(rows + 1, f.frameAttr);
  return f.y1 + rows + 3;
}

}  // namespace console
