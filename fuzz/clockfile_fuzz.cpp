// KORVANT.CLK is one number, but a damaged file can hold anything. Whatever
// it holds, the start either uses a correction that keeps the clock within
// the years it can be set to, or uses none and says so; the clock's own
// arithmetic (date, ticks, time of day) stays in range either way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/platform/clock.h"
#include "korvant/data/clockfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace cp = console::platform;
  // Written plainly (no sync): the run's private directory holds it.
  std::FILE* f = std::fopen(std::string(korvant::kClockFileName).c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  cp::SetClockCorrectionMs(0);
  std::optional<std::string> told = korvant::LoadClockCorrection();
  int64_t used = cp::ClockCorrectionMs();
  if (told && (used != 0 || told->empty())) std::abort();
  if (!cp::ClockCorrectionUsable(used)) std::abort();
  cp::DateTime now = cp::NowUtc();
  if (now.year < 1980 || now.year > 2099 || now.month < 1 || now.month > 12 || now.day < 1 || now.day > 31)
    std::abort();
  if (now.hour < 0 || now.hour > 23 || now.minute < 0 || now.minute > 59) std::abort();
  if (cp::TickCount() > 24 * cp::kTicksPerHour) std::abort();
  return 0;
}
