/*
 * Sets numbers, texts, dates and serials in the fixed forms of the printed outputs; the functions
 * share no state.
 */
#include "korvant/engine/output/outtext.h"

#include <cstdio>

namespace korvant {

std::string RightAligned(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}

std::string RealText(double value, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  return buf;
}

std::string PadRight(std::string_view text, int width) {
  constexpr std::size_t kLimit = 35;
  std::string s(text.substr(0, kLimit));
  // Width 13 gives at least 14 columns, but width 35 gives 35, as the limit caps the padding too.
  std::size_t wanted = static_cast<std::size_t>(width) + 1;
  if (wanted > kLimit) wanted = kLimit;
  if (s.size() < wanted) s.append(wanted - s.size(), ' ');
  return s;
}

std::string DashedDate(std::string_view date) {
  if (date.empty()) return {};
  // Parts beyond the end come out empty instead of making substr throw: "0506" gives "05-06-".
  auto part = [&](std::size_t at) { return at < date.size() ? std::string(date.substr(at, 2)) : std::string(); };
  return part(0) + "-" + part(2) + "-" + part(4);
}

std::string ZeroFilledNumber(std::string_view number) {
  std::string s(number);
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] == ' ') s[i] = '0';
  return s;
}

}  // namespace korvant
