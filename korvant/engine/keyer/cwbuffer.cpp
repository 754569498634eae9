#include "korvant/engine/keyer/cwbuffer.h"

#include "console/utility.h"

namespace korvant {

CwBufferState cwBuffer;
void ResetCwBuffer() { cwBuffer = CwBufferState{}; }

namespace {

// F1..F10 of a new contest; an empty slot (F5) keeps what it holds.
constexpr std::array<std::string_view, kCwMessageCount> kDefaultMessages{
    "CQ TEST %5 %5", "%2%3", "TU %5", "%5", "", "%4", "QRZ? %5", "CL?", "SRI QSO B4", "%1 %2%3 %4"};

}  // namespace

const std::string& CwMessage(int n) { return cwBuffer.text[n - 1]; }

void SetCwMessage(int n, std::string_view text) {
  cwBuffer.text[n - 1] = std::string(text.substr(0, kCwMessageMax));
}

void SetDefaultCwMessages() {
  for (int n = 1; n <= kCwMessageCount; ++n)
    if (!kDefaultMessages[n - 1].empty()) SetCwMessage(n, kDefaultMessages[n - 1]);
}

// The four "#" after the call are where characters typed after INS are
// spliced into the transmission (see the keyer's "#" marker).
std::string PrepareF10Text(std::string_view text) {
  std::string s = console::RemoveChar(text, '#');
  if (s.empty()) return s;
  size_t at = s.find("%1");
  s.insert(at == std::string::npos ? 1 : at + 2, "####");
  return s;
}

std::string CutNumbers(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '9') c = 'N';
    else if (c == '0') c = 'T';
  }
  return s;
}

}  // namespace korvant
