// The list of existing contests shown at start-up before the operator types
// a contest name.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvant {

// Opens a dialog from (x1, y1) to x2 titled " ARCHIVED CONTEST FILES " with
// the names (before the first ".") of the files matching `pattern`, five to a
// row, and the free space on its last row. Pages after 12 rows wait for a
// key. The dialog stays open (the caller closes it); returns the screen row
// just below it.
int ShowArchivedFiles(int x1, int y1, int x2, std::string_view pattern, uint8_t titleAttr,
                      uint8_t frameAttr);

}  // namespace korvant
