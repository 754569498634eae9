/*
 * Lets the operator replace one CW message. A window with the macro codes opens first and stays up
 * while the new text is typed in a second one. What is typed is upper-cased and handed to
 * SetCwMessage.
 */
#include "korvant/app/cwbufferedit.h"

#include <array>
#include <string>
#include <string_view>

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "korvant/engine/keyer/cwbuffer.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr std::array<std::string_view, 7> kMacroHelp{
    "  %1  =  his_call",  "  %2  =  rst_send",   "  %3  =  serial_nr", "  %4  =  own_locator",
    "  %5  =  own_call",  "  +   =  acceler ON", "  -   =  acceler OFF"};

void ShowMacroHelp() {
  console::OpenDialog(54, 12, 79, 20, " MACRO HELP ", 10, 12);
  cp::ClearWindow();
  for (size_t i = 0; i < kMacroHelp.size(); ++i) console::WriteAt(1, static_cast<int>(i) + 1, kMacroHelp[i]);
}

}  // namespace

void EditCwBuffer(int n) {
  if (n < 1 || n > kCwMessageCount) return;
  ShowMacroHelp();
  std::string digits = std::to_string(n);
  console::OpenDialog(1, 21, 76, 24, " CW BUFFER F" + digits + " ", 10, 12);
  cp::ClearWindow();
  console::WriteAt(3, 1, "Current F" + digits + " text -  " + CwMessage(n));
  console::WriteAt(3, 2, "New F" + digits + " text     -");
  std::string typed = console::UpCaseText(console::EditLine(23, 2, kCwMessageMax, ""));
  // An empty entry keeps the current message. Only message 10 goes through PrepareF10Text before
  // it is stored.
  if (!typed.empty()) SetCwMessage(n, n == 10 ? PrepareF10Text(typed) : typed);
  // One close for the editor window, one for the help window that ShowMacroHelp left open.
  console::CloseDialog();
  console::CloseDialog();
}

}  // namespace korvant
