// The key decoder takes whatever the terminal line brings. Besides memory
// faults this checks the promises the backend's read loop relies on: a
// Complete or NoMatch answer always takes at least one byte and never more
// than it was given, and a stale buffer is never Partial.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/platform/keydecode.h"

namespace kd = console::platform::keydecode;

namespace {

void Check(std::string_view bytes, bool utf8) {
  // Decode the buffer the way the backend does: front to back.
  while (!bytes.empty()) {
    kd::Result r = kd::Decode(bytes, utf8);
    if (r.match == kd::Match::Partial) {
      kd::Result s = kd::DecodeStale(bytes, utf8);
      if (s.match == kd::Match::Partial) std::abort();
      r = s;
      (void)kd::StaleAfterMs(bytes);
    }
    if (r.length == 0 || r.length > bytes.size()) std::abort();
    if (r.match == kd::Match::Complete && r.code == 0) std::abort();
    bytes.remove_prefix(r.length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, true);
  Check(bytes, false);
  return 0;
}
