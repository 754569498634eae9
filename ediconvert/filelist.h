// The framed list of the current directory's files on the first screen,
// five names a row, with the free space on its last row.
#pragma once
#include <cstdint>
#include <string_view>

namespace ediconvert {

// Opens a dialog from (x1, y1) to x2 titled " ARCHIVED FILES " sized for the
// entries matching the pattern (the dot entries count, but are not listed),
// at most 11 rows of names a page; a full page waits for a key before the
// next. The dialog stays open; returns the screen row just below it.
int ShowFileList(int x1, int y1, int x2, std::string_view pattern, uint8_t titleAttr, uint8_t frameAttr);

}  // namespace ediconvert
