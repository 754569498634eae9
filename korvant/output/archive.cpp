#include "korvant/output/archive.h"

namespace korvant {

// TODO: stub until the file list lands.
int ShowArchivedFiles(int, int y1, int, std::string_view, uint8_t, uint8_t) { return y1 + 4; }

}  // namespace korvant
