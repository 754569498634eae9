/*
 * Moves the kept fields between the header and the lines of HEADER.DAT. Formatting and parsing
 * both take a field's line from the same table, so what one writes the other finds.
 */
#include "ediconvert/header.h"

#include <optional>
#include <vector>

#include "console/platform/files.h"

namespace ediconvert {

namespace files = console::platform::files;

std::string FormatHeaderFile(const EdiHeader& header) {
  std::vector<std::string> lines(kHeaderFileLines);
  for (int n = 1; n <= kKeptFields; ++n) lines[static_cast<size_t>(FieldAt(n).fileLine - 1)] = header[n];
  return files::JoinLines(lines);
}

void ParseHeaderFile(std::string_view bytes, EdiHeader& header) {
  const std::vector<std::string> lines = files::SplitLines(bytes);
  for (int n = 1; n <= kKeptFields; ++n) {
    const HeaderField& f = FieldAt(n);
    size_t index = static_cast<size_t>(f.fileLine - 1);
    // The read maximum can exceed the editor's: TX takes back 35 characters, though typing stops
    // at 20.
    header[n] = index < lines.size() ? lines[index].substr(0, static_cast<size_t>(f.readMax)) : std::string{};
  }
}

bool LoadHeaderFile(EdiHeader& header) {
  std::optional<std::string> bytes = files::ReadAll(kHeaderFileName, files::kShortTextMaxBytes);
  if (!bytes) return false;
  ParseHeaderFile(*bytes, header);
  return true;
}

void SaveHeaderFile(const EdiHeader& header) { files::Replace(kHeaderFileName, FormatHeaderFile(header)); }

}  // namespace ediconvert
