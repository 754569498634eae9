// Changing one half of the console's text attribute, as the screens of the
// label printer do between their parts.
#pragma once
#include <cstdint>

#include "console/platform/screen.h"

namespace labelprint {

inline void SetBackground(uint8_t colour) {
  namespace cp = console::platform;
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0x8F) | ((colour & 0x07) << 4)));
}
inline void SetForeground(uint8_t colour) {
  namespace cp = console::platform;
  cp::SetTextAttr(static_cast<uint8_t>((cp::TextAttr() & 0xF0) | (colour & 0x0F)));
}

}  // namespace labelprint
