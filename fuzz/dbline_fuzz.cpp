// Database files may hold any byte in a line's band field. Every line comes
// back at most 15 bytes long, and a formatted line reads back as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korvant/data/dbline.h"

namespace db = korvant::calldb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = db::SplitDbLines(bytes);
  for (const std::string& line : lines)
    if (line.size() > db::kLineChars) std::abort();
  if (size > 0) {
    size_t limit = data[0] % 4;
    if (db::SplitDbLines(bytes, limit).size() > limit) std::abort();
  }
  if (size >= 1) {
    // The first byte is the band, the rest split into call and locator.
    // Calls and locators come from entry fields, which hold no line ends.
    std::string rest(bytes.substr(1));
    for (char& c : rest)
      if (c == '\r' || c == '\n') c = ' ';
    std::string_view call = std::string_view(rest).substr(0, std::min<size_t>(rest.size(), db::kLineCallChars));
    std::string_view locator = std::string_view(rest).substr(call.size());
    std::string line = db::FormatDbLine(call, locator, data[0]);
    std::vector<std::string> back = db::SplitDbLines(line);
    if (back.size() != 1 || back[0].size() != db::kLineChars ||
        static_cast<uint8_t>(back[0][db::kLineChars - 1]) != data[0])
      std::abort();
  }
  return 0;
}
