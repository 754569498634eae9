#include "korvant/data/dbline.h"

#include <utility>

namespace korvant::calldb {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEofMark = 26;

bool CrLfAt(std::string_view bytes, size_t at) {
  return at + 1 < bytes.size() && bytes[at] == kCr && bytes[at + 1] == kLf;
}

// Length of the line end starting at `at` (CR LF or LF), 0 if none starts there.
size_t LineEndAt(std::string_view bytes, size_t at) {
  if (at >= bytes.size()) return 0;
  if (bytes[at] == kLf) return 1;
  return CrLfAt(bytes, at) ? 2 : 0;
}

}  // namespace

std::optional<std::string> NextDbLine(std::string_view bytes, size_t& pos) {
  if (pos >= bytes.size()) return std::nullopt;
  if (pos + 1 == bytes.size() && bytes[pos] == kEofMark) return std::nullopt;

  // A short line: its end comes before a 15th byte could.
  size_t k = pos;
  size_t endLength = 0;
  while (k < bytes.size() && k - pos < kLineChars - 1) {
    endLength = LineEndAt(bytes, k);
    if (endLength != 0) break;
    ++k;
  }
  if (endLength != 0 || k == bytes.size()) {
    std::string line(bytes.substr(pos, k - pos));
    pos = k + endLength;
    return line;
  }

  // Fourteen bytes read. A CR LF next ends a 14-byte line. So does a lone
  // LF, unless a line end follows it: then the LF is a band byte of 10
  // (144 MHz + 1.2 GHz) in front of the line's own end (CR LF, or LF in
  // a file with LF line ends).
  const size_t q = k;
  if (CrLfAt(bytes, q) || (bytes[q] == kLf && LineEndAt(bytes, q + 1) == 0)) {
    std::string line(bytes.substr(pos, q - pos));
    pos = q + LineEndAt(bytes, q);
    return line;
  }

  // The 15th byte is the band byte whatever its value; whatever follows it
  // up to the line end is dropped.
  std::string line(bytes.substr(pos, kLineChars));
  size_t lf = bytes.find(kLf, q + 1);
  pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
  return line;
}

std::vector<std::string> SplitDbLines(std::string_view bytes, size_t maxLines) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (lines.size() < maxLines) {
    std::optional<std::string> line = NextDbLine(bytes, pos);
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

std::string FormatDbLine(std::string_view call, std::string_view locator, uint8_t bands) {
  std::string line(call.substr(0, kLineCallChars));
  line.resize(kLineCallChars, ' ');
  line.append(locator.substr(0, kLineLocatorChars));
  line.resize(kLineCallChars + kLineLocatorChars, ' ');
  line.push_back(static_cast<char>(bands));
  line.append("\r\n");
  return line;
}

}  // namespace korvant::calldb
