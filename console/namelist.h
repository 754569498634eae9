// The framed list of file names the programs show on their first screen,
// five names a row and the free space on the last row, page by page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct NameListFrame {
  int x1 = 1, y1 = 1, x2 = 80;  // screen corners; the height follows the entries
  std::string_view title;
  uint8_t titleAttr = 0, frameAttr = 0;
  bool withoutExtension = false;  // show a name only up to its first "."
};

// Opens the dialog sized for all the entries (at most 11 rows of names) and
// lists every entry that does not begin with "." in attribute 14, 14
// columns each. A full page shows the free space and waits for a key
// before the next one; the last page stays. The dialog stays open (the
// caller closes it); returns the screen row just below it.
int ShowNameList(const NameListFrame& frame, const std::vector<std::string>& entries);

}  // namespace console
