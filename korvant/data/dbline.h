// Lines of the call/locator database files: 8 characters of call, 6 of
// locator and one raw band byte, ended by CR LF. The band byte may be any
// value, line-end and end-of-file codes included (26 = 144 MHz + 1.2 GHz +
// 2.3 GHz), so the files cannot be read as plain text: a line is its first
// 15 bytes, whatever they are, followed by the line end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::calldb {

inline constexpr size_t kLineCallChars = 8;
inline constexpr size_t kLineLocatorChars = 6;
inline constexpr size_t kLineChars = 15;  // call + locator + band byte
// The largest database file read: about 250000 lines of 17 bytes, many
// times what either program loads (the rest is kept unread), so that only
// a file that is no database at all is refused.
inline constexpr uint64_t kMaxDbFileBytes = uint64_t{4} << 20;

// The lines of a whole file, each without its line end and cut to 15 bytes,
// at most maxLines of them (the rest of the file is not looked at).
// A line end (CR LF or LF) within the first 14 bytes ends a short line;
// one right after 14 bytes ends a 14-byte line; otherwise the 15th byte
// belongs to the line, and the rest up to the next line end is dropped.
// A last line without line end counts; a ^Z alone at the very end is the
// old end-of-file mark and no line.
std::vector<std::string> SplitDbLines(std::string_view bytes, size_t maxLines = SIZE_MAX);
// The line that starts at `pos` by the same rules, `pos` moved behind it;
// nullopt (and `pos` unchanged) when no line starts there. A reader that
// stops early knows from `pos` which bytes it has not looked at.
std::optional<std::string> NextDbLine(std::string_view bytes, size_t& pos);

// One line as it is stored: call and locator cut or filled with blanks to
// 8 and 6 characters, the band byte, CR LF.
std::string FormatDbLine(std::string_view call, std::string_view locator, uint8_t bands);

}  // namespace korvant::calldb
