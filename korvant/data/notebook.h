// The operator's notebook, <name>.NOT: 44-byte entries back to back.
#pragma once
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/qso.h"

namespace korvant {

struct NotebookEntry {
  PText<14> call;
  PText<6> locator;
  int16_t qrb = 0;  // km from the own station; 0 when the locator is not valid
  PText<19> remarks;
};
static_assert(sizeof(NotebookEntry) == 44);
static_assert(offsetof(NotebookEntry, locator) == 15 && offsetof(NotebookEntry, qrb) == 22);
static_assert(offsetof(NotebookEntry, remarks) == 24);

inline constexpr int kNotebookCapacity = 1000;
inline constexpr int kNotebookReadLimit = 999;  // entries read from the file at most
// Entries past the 999th are not read, so a longer file is still a
// notebook; one of more than 20 times the entries the notebook has is none.
inline constexpr uint64_t kMaxNotebookFileBytes = uint64_t{1} << 20;

struct NotebookTable {
  // entries[n] is entry n; entries[0] is unused.
  std::vector<NotebookEntry> entries = std::vector<NotebookEntry>(kNotebookCapacity + 1);
  int count = 1;  // entries held + 1
};

std::string NotebookFileName(std::string_view baseName);  // <name>.NOT

// Empties the table (every entry zero, count 1).
void ClearNotebook(NotebookTable& table);
// Reads <name>.NOT if it exists: at most 999 entries. False when missing.
bool ReadNotebook(std::string_view baseName, NotebookTable& table);
// Writes entries 1..count-1 anew; a failure is returned as the text for the
// operator, the old file left as it was.
std::optional<std::string> TryWriteNotebook(std::string_view baseName, const NotebookTable& table);

}  // namespace korvant
