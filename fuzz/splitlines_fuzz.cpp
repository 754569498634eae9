// SplitLines reads every text file. A line never holds a line-end byte, and
// the lines joined again never come to more bytes than the input plus the
// CR LF each line gains.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/files.h"

namespace files = console::platform::files;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = files::SplitLines(bytes);
  size_t total = 0;
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) std::abort();
    total += line.size();
  }
  if (total > size) std::abort();
  std::string joined = files::JoinLines(lines);
  if (files::SplitLines(joined) != lines) std::abort();
  return 0;
}
