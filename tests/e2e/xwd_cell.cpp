// Reads a window dump in X's xwd format (as `xwd -id` writes it) and tells
// the colours of one character cell of an 80x25 terminal window: how many of
// its pixels are pure white, pure black, and of each other colour, so that
// a test can say whether the cell was drawn in explicit colours.
//   xwd_cell FILE COLUMN ROW    (1-based cell; prints "white=N black=N
//                                other=N top=RRGGBB:N", the commonest
//                                other colour and its count)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

uint32_t Big32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
}

// A mask's colour value scaled to 8 bits.
unsigned Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xwd_cell FILE COLUMN ROW\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 100) {
    std::fprintf(stderr, "xwd_cell: %s is no window dump\n", argv[1]);
    return 1;
  }
  // the header: 25 big-endian 32-bit fields, then the window name
  uint32_t headerSize = Big32(b, 0), format = Big32(b, 8), width = Big32(b, 16), height = Big32(b, 20);
  uint32_t byteOrder = Big32(b, 28), bitsPerPixel = Big32(b, 44), bytesPerLine = Big32(b, 48);
  uint32_t redMask = Big32(b, 56), greenMask = Big32(b, 60), blueMask = Big32(b, 64), colours = Big32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
    std::fprintf(stderr, "xwd_cell: only true-colour ZPixmap dumps (format %u, %u bits)\n", format, bitsPerPixel);
    return 1;
  }
  size_t data = headerSize + static_cast<size_t>(colours) * 12;
  if (b.size() < data + static_cast<size_t>(bytesPerLine) * height) {
    std::fprintf(stderr, "xwd_cell: %s is cut short\n", argv[1]);
    return 1;
  }
  int column = std::atoi(argv[2]), row = std::atoi(argv[3]);
  uint32_t cellWidth = width / 80, cellHeight = height / 25;
  if (column < 1 || column > 80 || row < 1 || row > 25 || !cellWidth || !cellHeight) {
    std::fprintf(stderr, "xwd_cell: no cell %d,%d in %ux%u\n", column, row, width, height);
    return 2;
  }
  size_t bytes = bitsPerPixel / 8;
  long white = 0, black = 0, other = 0;
  std::map<uint32_t, long> others;
  for (uint32_t y = static_cast<uint32_t>(row - 1) * cellHeight; y < static_cast<uint32_t>(row) * cellHeight; ++y)
    for (uint32_t x = static_cast<uint32_t>(column - 1) * cellWidth; x < static_cast<uint32_t>(column) * cellWidth;
         ++x) {
      size_t at = data + static_cast<size_t>(y) * bytesPerLine + x * bytes;
      uint32_t pixel = 0;
      for (size_t k = 0; k < bytes; ++k) {
        uint32_t byte = b[at + k];
        pixel |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (bytes - 1 - k));
      }
      unsigned r = Channel(pixel, redMask), g = Channel(pixel, greenMask), bl = Channel(pixel, blueMask);
      if (r == 255 && g == 255 && bl == 255) {
        ++white;
      } else if (r == 0 && g == 0 && bl == 0) {
        ++black;
      } else {
        ++other;
        ++others[r << 16 | g << 8 | bl];
      }
    }
  uint32_t top = 0;
  long topCount = 0;
  for (const auto& [rgb, n] : others)
    if (n > topCount) top = rgb, topCount = n;
  std::printf("white=%ld black=%ld other=%ld top=%06X:%ld\n", white, black, other, top, topCount);
  return 0;
}
