/*
 * Loads and stores the notebook as a raw image of its entries with no header, so the file size
 * alone tells how many there are. Slot 0 of the table stays out of the file: entry n lies at byte
 * (n - 1) * 44.
 */
#include "korvant/data/notebook.h"

#include <algorithm>
#include <cstring>

#include "console/platform/files.h"

namespace korvant {

namespace {
namespace files = console::platform::files;
constexpr std::size_t kEntryBytes = sizeof(NotebookEntry);
}  // namespace

std::string NotebookFileName(std::string_view baseName) { return std::string(baseName) + ".NOT"; }

void ClearNotebook(NotebookTable& table) {
  table.entries.assign(kNotebookCapacity + 1, NotebookEntry{});
  table.count = 1;
}

bool ReadNotebook(std::string_view baseName, NotebookTable& table) {
  std::optional<std::string> bytes = files::ReadAll(NotebookFileName(baseName), kMaxNotebookFileBytes);
  if (!bytes) return false;
  ClearNotebook(table);
  // Division drops a partial entry at the end: 100 bytes give 2 entries and count 3.
  std::size_t n = std::min<std::size_t>(bytes->size() / kEntryBytes, kNotebookReadLimit);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&table.entries[i + 1], bytes->data() + i * kEntryBytes, kEntryBytes);
  table.count = static_cast<int>(n) + 1;
  return true;
}

std::optional<std::string> TryWriteNotebook(std::string_view baseName, const NotebookTable& table) {
  // In a table of 1001 slots, count 1 writes an empty file and count 1500 is held to 1000 entries.
  int last = std::clamp(table.count - 1, 0, static_cast<int>(table.entries.size()) - 1);
  std::string bytes(reinterpret_cast<const char*>(table.entries.data() + 1), static_cast<std::size_t>(last) * kEntryBytes);
  const std::string name = NotebookFileName(baseName);
  if (files::IoFailure f = files::TryReplace(name, bytes)) return files::IoErrorText(f, files::Resolve(name));
  return std::nullopt;
}

}  // namespace korvant
