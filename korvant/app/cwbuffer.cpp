/*
 * Keeps the texts of the CW function keys in CwBuffer and lets the operator replace them one at a
 * time. Messages are numbered from 1 and stored from 0, and new text passes through SetCwMessage,
 * which cuts it to the permitted length. F10 text typed by the operator first gets its splice
 * marker from PrepareF10Text.
 */
#include "korvant/app/cwbuffer.h"

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "console/utility.h"

namespace korvant {

namespace cp = console::platform;

CwBufferState CwBuffer;

namespace {

// F1..F10 of a new contest; an empty slot (F5) keeps what it holds.
constexpr std::array<std::string_view, kCwMessageCount> kDefaultMessages{
    "CQ TEST %5 %5", "%2%3", "TU %5", "%5", "", "%4", "QRZ? %5", "CL?", "SRI QSO B4", "%1 %2%3 %4"};

constexpr std::array<std::string_view, 7> kMacroHelp{
    "  %1  =  his_call",  "  %2  =  rst_send",   "  %3  =  serial_nr", "  %4  =  own_locator",
    "  %5  =  own_call",  "  +   =  acceler ON", "  -   =  acceler OFF"};

void ShowMacroHelp() {
  console::OpenDialog(54, 12, 79, 20, " MACRO HELP ", 10, 12);
  cp::ClearWindow();
  for (size_t i = 0; i < kMacroHelp.size(); ++i) console::WriteAt(1, static_cast<int>(i) + 1, kMacroHelp[i]);
}

}  // namespace

// n must lie in 1..kCwMessageCount; neither this nor SetCwMessage checks it.
const std::string& CwMessage(int n) { return CwBuffer.text[n - 1]; }

void SetCwMessage(int n, std::string_view text) {
  CwBuffer.text[n - 1] = std::string(text.substr(0, kCwMessageMax));
}

void SetDefaultCwMessages() {
  for (int n = 1; n <= kCwMessageCount; ++n)
    if (!kDefaultMessages[n - 1].empty()) SetCwMessage(n, kDefaultMessages[n - 1]);
}

// The four "#" after the call are where characters typed after INS are
// spliced into the transmission (see the keyer's "#" marker).
std::string PrepareF10Text(std::string_view text) {
  // Typed "#" characters go first, so the four inserted are the only ones. An empty result returns
  // early, as inserting at position 1 would throw.
  std::string s = console::RemoveChar(text, '#');
  if (s.empty()) return s;
  // "%1 %2" becomes "%1#### %2"; without "%1" the marker follows the first character.
  size_t at = s.find("%1");
  s.insert(at == std::string::npos ? 1 : at + 2, "####");
  return s;
}

// Only 9 and 0 are replaced: "599" becomes "5NN" and "100" becomes "1TT".
std::string CutNumbers(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '9') c = 'N';
    else if (c == '0') c = 'T';
  }
  return s;
}

void EditCwBuffer(int n) {
  if (n < 1 || n > kCwMessageCount) return;
  ShowMacroHelp();
  std::string digits = std::to_string(n);
  console::OpenDialog(1, 21, 76, 24, " CW BUFFER F" + digits + " ", 10, 12);
  cp::ClearWindow();
  console::WriteAt(3, 1, "Current F" + digits + " text -  " + CwMessage(n));
  console::WriteAt(3, 2, "New F" + digits + " text     -");
  std::string typed = console::UpCaseText(console::EditLine(23, 2, kCwMessageMax, ""));
  // An empty entry keeps the current message, so a text can't be cleared here.
  if (!typed.empty()) SetCwMessage(n, n == 10 ? PrepareF10Text(typed) : typed);
  // Two dialogs are open, the edit box above the macro help, and each needs its own close.
  console::CloseDialog();
  console::CloseDialog();
}

}  // namespace korvant
