// The two displays of distance and bearing: the status line under the
// entry line and the QRB tool window.
#pragma once
#include <string_view>

namespace korvant {

// Row 25, columns 2..35, white on brown: " QRB = <km> km     AZIM = <deg>°"
// or " ERROR IN LOC". Leaves the log window current (background 2) with the
// cursor where it was. The locator editor clears its changed flag itself.
void ShowQrbStatus(std::string_view locator);
// The QRB command's window: asks for locators until Esc.
void QrbTool();

}  // namespace korvant
