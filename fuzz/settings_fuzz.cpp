// DEVICES.CFG is edited by hand: any bytes must parse into settings and
// messages, never into a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvant/data/devicesfile.h"

namespace cp = console::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cp::PlatformSettings s;
  (void)korvant::ParseDevicesFile(bytes, s);
  return 0;
}
