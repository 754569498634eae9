// The ParameterFile is text a user may edit. ParseParameters ends the
// program (through Fatal, by design) when a number line holds no number;
// such inputs are recognised here with the same rule and skipped, so that
// the target looks for faults in everything else. Whatever is read must
// survive a write and a read unchanged.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform/files.h"
#include "console/platform/settings.h"
#include "korvant/data/parameters.h"

namespace cp = console::platform;

namespace {

// Lines 7, 8 and 10 are numbers: blanks around them, an empty line is 0,
// anything else that is not a decimal uint64 (read within 255 characters),
// or an activity count (line 8) beyond 32 bits, is the fatal case. A file
// without LF has its lines ended by CR.
bool WouldExit(std::string_view bytes) {
  std::string text(bytes);
  if (text.find('\n') == std::string::npos) std::replace(text.begin(), text.end(), '\r', '\n');
  std::vector<std::string> lines = cp::files::SplitLines(text);
  for (std::size_t line : {7u, 8u, 10u}) {
    if (line > lines.size()) continue;
    std::string field = lines[line - 1].substr(0, 255);
    std::size_t b = field.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    std::size_t e = field.find_last_not_of(" \t");
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(field.data() + b, field.data() + e + 1, value);
    if (ec != std::errc{} || ptr != field.data() + e + 1) return true;
    if (line == 8 && value > UINT32_MAX) return true;
  }
  return false;
}

bool Same(const korvant::ContestParameters& a, const korvant::ContestParameters& b) {
  return a.ownCall == b.ownCall && a.ownLocator == b.ownLocator && a.operators == b.operators &&
         a.homeAddress == b.homeAddress && a.portableAddress == b.portableAddress && a.category == b.category &&
         a.cwPortAddress == b.cwPortAddress && a.activityTicks == b.activityTicks && a.dbaseMode == b.dbaseMode &&
         a.bandIndex == b.bandIndex && a.contestName == b.contestName;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Port checks ask the device settings; keep them off this machine's devices.
  cp::ApplySettings(cp::RecordingSettings());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (WouldExit(bytes)) return -1;  // not added to the corpus
  korvant::ContestParameters p;
  korvant::ParseParameters(bytes, "FUZZ.PAR", p);
  korvant::ContestParameters q;
  korvant::ParseParameters(korvant::FormatParameters(p), "FUZZ.PAR", q);
  if (!Same(p, q)) std::abort();
  return 0;
}
