/*
 * Checks the table between CP437 codes and Unicode in both directions, and the substitutes for
 * terminals that can't show the glyphs. The tests run through nearly the whole code range, so a
 * changed table entry that breaks uniqueness, width or a printable fallback fails with its code in
 * the message.
 */
#include "console/platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace {

namespace cp437 = console::platform::cp437;

TEST(Cp437, GlyphsOfPictureBoxAndHighCodes) {
  struct {
    uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},    {0x01, 0x263A}, {0x07, 0x2022}, {0x0D, 0x266A}, {0x10, 0x25BA}, {0x1B, 0x2190},
      {0x1F, 0x25BC},  {'A', U'A'},    {0x7F, 0x2302}, {0x80, 0x00C7}, {0x86, 0x00E5}, {0xB0, 0x2591},
      {0xB3, 0x2502},  {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDA, 0x250C}, {0xDB, 0x2588},
      {0xDC, 0x2584},  {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xF8, 0x00B0}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437::ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, TypedCharactersMapBackToPrintableCodesOnly) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 shares the blank with 20h and would count as a glyph used twice.
  for (int code = 1; code < 256; ++code) {
    char32_t g = cp437::ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(g).second) << "glyph used twice: " << code;
    // Control codes and 7Fh have a glyph to show, but typing that glyph must give -1.
    bool printable = (code >= 0x20 && code < 0x7F) || code >= 0x80;
    EXPECT_EQ(cp437::FromUnicode(g), printable ? code : -1) << code;
  }
  EXPECT_EQ(cp437::FromUnicode(0x2603), -1);  // snowman
  EXPECT_EQ(cp437::FromUnicode(0x0A), -1);
}

// A glyph of another width would push the rest of its row sideways.
TEST(Cp437, EveryGlyphIsOneCellWideInAUtf8Locale) {
  // Copied at once, since a later setlocale may overwrite the string it returned.
  std::string old = std::setlocale(LC_CTYPE, nullptr);
  // wcwidth goes by the current LC_CTYPE, so the widths mean something only under a UTF-8 locale.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437::ToUnicode(static_cast<uint8_t>(code)))), 1) << code;
  std::setlocale(LC_CTYPE, old.c_str());
}

TEST(Cp437, FramesKeepTheirShapeWithoutUtf8) {
  // Single and double frame: corners, edges; double lines fall back to single.
  const std::string single = "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9";
  const std::string dbl = "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC";
  // The curses line-drawing letters: position i names the same piece in all three strings, such as
  // l for the upper left corner.
  const std::string acs = "lqkxxmqj";
  for (size_t i = 0; i < acs.size(); ++i) {
    EXPECT_EQ(cp437::FallbackFor(static_cast<uint8_t>(single[i])).acs, acs[i]) << i;
    EXPECT_EQ(cp437::FallbackFor(static_cast<uint8_t>(dbl[i])).acs, acs[i]) << i;
  }
  EXPECT_EQ(cp437::FallbackFor(0xDB).acs, '0');  // full block
  // Control codes are included, as they too must give a printable ASCII character.
  for (int code = 0; code < 256; ++code) {
    char a = cp437::FallbackFor(static_cast<uint8_t>(code)).ascii;
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
  }
  EXPECT_EQ(cp437::FallbackFor(0x82).ascii, 'e');
  EXPECT_EQ(cp437::FallbackFor('Q').ascii, 'Q');
}

}  // namespace
