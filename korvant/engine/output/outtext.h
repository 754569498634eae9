// The text forms the printed log, the report and the tools share: numbers in
// fixed columns, the padded call and station texts, dates and serials as
// the paper log shows them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvant {

// value right-aligned in width columns (wider values keep all their digits).
std::string RightAligned(long value, int width);
// value with `decimals` decimals, right-aligned in width columns.
std::string RealText(double value, int width, int decimals);
// The text cut to 35 characters and padded with blanks to width + 1, never
// beyond 35; a text longer than width stays as it is.
std::string PadRight(std::string_view text, int width);
// DDMMYY as DD-MM-YY; "" for an empty date.
std::string DashedDate(std::string_view date);
// Every blank from the second character on turned into "0": " 007" from "   7".
std::string ZeroFilledNumber(std::string_view number);
// Lines of the output files end in CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// Screen attribute from background and foreground colours.
constexpr uint8_t Attr(int background, int foreground) {
  return static_cast<uint8_t>((background << 4) | foreground);
}

}  // namespace korvant
