#include "korvant/data/clockfile.h"

#include <charconv>
#include <vector>

#include "console/platform/clock.h"
#include "console/platform/files.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

}  // namespace

std::optional<std::string> LoadClockCorrection() {
  // A damaged file leaves the clock uncorrected rather than stopping a
  // contest; a correction taken from it could date every QSO in another
  // century.
  files::IoFailure unreadable;
  std::optional<std::string> bytes = files::TryReadAll(kClockFileName, unreadable, kMaxClockFileBytes);
  if (unreadable) return files::IoErrorText(unreadable, files::Resolve(kClockFileName)) + ": the clock is not corrected.";
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines = files::SplitLines(*bytes);
  if (lines.empty()) return std::nullopt;
  std::string_view s = lines[0];
  int64_t ms = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (ec == std::errc() && end == s.data() + s.size() && cp::ClockCorrectionUsable(ms)) {
    cp::SetClockCorrectionMs(ms);
    return std::nullopt;
  }
  std::string shown;
  for (char c : s.substr(0, 20)) shown += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  return std::string(kClockFileName) + " holds no usable clock correction (\"" + shown +
         "\"): the clock is not corrected; Alt-T sets it.";
}

}  // namespace korvant
