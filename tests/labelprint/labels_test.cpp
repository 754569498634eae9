// The label's bytes for every size, the date form, the set-up bytes and the
// preview boxes, written out by hand from the layouts.
#include "labelprint/labels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"

namespace labelprint::testing {
namespace {

// The mode keeps the blank that pads it to three characters, which is why the expected texts have
// two blanks in "CW  contact". The date is already in its dashed form, so FormatQsoDate plays no
// part in tests built on this sample.
LabelValues Sample() {
  LabelValues v;
  v.call = "OK2QSL";
  v.mode = "CW ";
  v.date = "05-06-93";
  v.time = "1807";
  v.band = "144";
  v.rst = "599";
  v.tx = "FT817";
  v.ant = "YAGI";
  v.locator = "JO60AA";
  v.name = "Joe";
  v.own = "OK1XYZ";
  return v;
}

// Counts CR LF pairs, blank lines included; the search resumes two characters on, behind the pair
// just found.
int LineEnds(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

// The body shared by sizes A, B and D, which differ only in the blank lines after it.
constexpr const char* kSevenLines =
    "To radio :      OK2QSL\r\n"
    "Confirming 2-way CW  contact\r\n"
    "05-06-93 at 1807Z on 144 Mc  RST 599\r\n"
    "RIG :  FT817\r\n"
    "ANT :  YAGI\r\n"
    "LOCATOR :  JO60AA\r\n"
    "Vy 73 & GL de Joe - OK1XYZ\r\n";

TEST(LabelText, EveryFixedSizeAsPrinted) {
  const std::string seven = kSevenLines;
  struct Case {
    LabelSize size;
    std::string bytes;
  };
  // With the blank lines at the end the texts have 8, 11, 8, 11 and 15 line ends for A to E. C
  // gets to 8 with one text line fewer, because it joins RIG and ANT, and E spreads the contact
  // over separate lines.
  const Case cases[] = {
      {LabelSize::A, seven + "\r\n"},
      {LabelSize::B, seven + "\r\n\r\n\r\n\r\n"},
      {LabelSize::C,
       "To radio :      OK2QSL\r\n"
       "Confirming 2-way CW  contact\r\n"
       "05-06-93 at 1807Z on 144 Mc  RST 599\r\n"
       "RIG: FT817 ANT: YAGI\r\n"
       "LOCATOR :  JO60AA\r\n"
       "Vy 73 & GL de Joe - OK1XYZ\r\n"
       "\r\n\r\n"},
      {LabelSize::D, seven + "\r\n\r\n\r\n\r\n"},
      {LabelSize::E,
       "To radio :      OK2QSL\r\n"
       "Confirming 2-way contact\r\n"
       "DATE  : 05-06-93\r\n"
       "TIME  : 1807Z\r\n"
       "BAND  : 144 Mc\r\n"
       "RS(T) : 599\r\n"
       "MODE  : CW \r\n"
       "RIG :  FT817\r\n"
       "ANT :  YAGI\r\n"
       "LOCATOR :  JO60AA\r\n"
       "Vy 73 & GL de Joe - OK1XYZ\r\n"
       "\r\n\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // rows only count for size F
    EXPECT_EQ(LabelText(Sample(), c.size, 13), c.bytes) << "size " << static_cast<int>(c.size);
  }
}

TEST(LabelText, SizeFTakesItsFormAndLineEndsFromTheRows) {
  // Used up to 10 rows. Text lines in size F are indented by three blanks, and this form ends
  // after 6 lines.
  const std::string compact =
      "   To radio :      OK2QSL\r\n"
      "   Confirming 2-way CW  contact\r\n"
      "   05-06-93 at 1807Z on 144 Mc  RST 599\r\n"
      "   RIG: FT817 ANT: YAGI\r\n"
      "   LOCATOR :  JO60AA\r\n"
      "   Vy 73 & GL de Joe - OK1XYZ\r\n";
  // Used from 11 to 15 rows: 8 line ends, one of them a blank line without the indent.
  const std::string medium =
      "   To radio :      OK2QSL\r\n"
      "\r\n"
      "   Confirming 2-way CW  contact\r\n"
      "   05-06-93 at 1807Z on 144 Mc  RST 599\r\n"
      "   RIG :  FT817\r\n"
      "   ANT :  YAGI\r\n"
      "   LOCATOR :  JO60AA\r\n"
      "   Vy 73 & GL de Joe - OK1XYZ\r\n";
  // Used from 16 rows on: 12 line ends, with date, time, band, report and mode on their own lines.
  const std::string tall =
      "   To radio :      OK2QSL\r\n"
      "\r\n"
      "   Confirming 2-way contact\r\n"
      "   DATE  : 05-06-93\r\n"
      "   TIME  : 1807Z\r\n"
      "   BAND  : 144 Mc\r\n"
      "   RS(T) : 599\r\n"
      "   MODE  : CW \r\n"
      "   RIG :  FT817\r\n"
      "   ANT :  YAGI\r\n"
      "   LOCATOR :  JO60AA\r\n"
      "   Vy 73 & GL de Joe - OK1XYZ\r\n";
  auto blank = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
  };
  struct Case {
    int rows;
    std::string bytes;
    int lineEnds;
  };
  // Blank lines fill the form up to the row count: 11 rows take the medium form's 8 line ends plus
  // 3. With 5 rows the compact form is not cut and still has 6. The cases sit on both sides of
  // each change of form, 10 to 11 and 15 to 16.
  const Case cases[] = {
      {5, compact, 6},           {6, compact, 6},           {7, compact + blank(1), 7},
      {10, compact + blank(4), 10}, {11, medium + blank(3), 11}, {12, medium + blank(4), 12},
      {15, medium + blank(7), 15}, {16, tall + blank(4), 16},  {20, tall + blank(8), 20},
  };
  for (const Case& c : cases) {
    std::string text = LabelText(Sample(), LabelSize::F, c.rows);
    // The line ends are checked against their own number as well, so a miscount in the expected
    // text itself would also show.
    EXPECT_EQ(text, c.bytes) << c.rows << " rows";
    EXPECT_EQ(LineEnds(text), c.lineEnds) << c.rows << " rows";
  }
}

TEST(LabelText, ValuesComeFromTheRecordTheBandAndTheOperatorAsStored) {
  // This record is shared by the whole program, and these plain tests do not run the fixture's
  // reset, so it is put in a known state here.
  operatorData = OperatorData{};
  operatorData.call = "OK1XYZ";
  operatorData.tx = "FT817";
  operatorData.ant = "YAGI";
  operatorData.locator = "JO60AA";
  operatorData.name = "Joe";
  struct Case {
    const char* bandLabel;
    const char* mode;
    const char* line3;
    const char* line2;
  };
  // The band label goes into the line unchanged, with "Mc" after it even for 10G, and a
  // three-letter mode leaves a single blank before "contact".
  const Case cases[] = {
      {"144", "CW ", "05-06-93 at 1807Z on 144 Mc  RST 599", "Confirming 2-way CW  contact"},
      {"10G", "CW ", "05-06-93 at 1807Z on 10G Mc  RST 599", "Confirming 2-way CW  contact"},
      {"1296", "SSB", "05-06-93 at 1807Z on 1296 Mc  RST 599", "Confirming 2-way SSB contact"},
  };
  for (const Case& c : cases) {
    std::string text = LabelText(ValuesOf(Contact(7, "OK2QSL", c.mode), c.bandLabel), LabelSize::A, 8);
    // The line ends on both sides make this match a whole line, not a part of a longer one.
    EXPECT_NE(text.find(std::string("\r\n") + c.line3 + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\r\n") + c.line2 + "\r\n"), std::string::npos) << text;
    // The closing line has 26 characters, and its own line end and the blank line add 4: found at
    // size - 30, it is the very end of the text.
    EXPECT_EQ(text.rfind("Vy 73 & GL de Joe - OK1XYZ\r\n\r\n"), text.size() - 30);
  }
}

TEST(FormatQsoDate, SixCharactersWithDashesAndADamagedDateAsBlanks) {
  struct Case {
    const char* date;
    const char* shown;
  };
  // Six characters are split two by two. Any other length tried here gives eight blanks, as wide
  // as a real date so that the line keeps its columns, except that an empty date stays empty.
  const Case cases[] = {
      {"050693", "05-06-93"}, {"311226", "31-12-26"}, {"", ""}, {"0506", "        "}, {"05069", "        "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatQsoDate(c.date), c.shown) << c.date;
}

TEST(FormatQsoDate, AShortDateInTheRecordNeverReadsPastIt) {
  korvant::QsoRecord r = Contact(1);
  // The first byte of the field holds the length and the characters follow from index 1, so "05"
  // fills bytes 1 and 2 and byte 3 lies just behind the text.
  korvant::SetText(r.date, "05");
  r.date.bytes[3] = '9';  // stale bytes behind the length are not the date
  EXPECT_EQ(ValuesOf(r, "144").date, "        ");
  korvant::SetText(r.date, "050693");
  r.date.bytes[0] = 200;  // a length beyond the field counts as the field
  EXPECT_EQ(ValuesOf(r, "144").date, "05-06-93");
}

TEST(PrinterSetup, CondensedForTheNarrowSizesAndWhereverTheFontSaysSo) {
  struct Case {
    LabelSize size;
    LabelFont font;
    std::string_view bytes;
  };
  // Both start with ESC @, which resets the printer, so the pitch chosen by the third byte does
  // not depend on what was printed before.
  const std::string_view condensed("\x1b\x40\x0f", 3), standard("\x1b\x40\x12", 3);
  // A and B come out condensed even with the standard font; for C, E and F the font decides.
  const Case cases[] = {
      {LabelSize::A, LabelFont::Standard, condensed}, {LabelSize::B, LabelFont::Standard, condensed},
      {LabelSize::C, LabelFont::Standard, standard},  {LabelSize::D, LabelFont::Standard, standard},
      {LabelSize::E, LabelFont::Standard, standard},  {LabelSize::F, LabelFont::Standard, standard},
      {LabelSize::C, LabelFont::Condensed, condensed}, {LabelSize::E, LabelFont::Condensed, condensed},
      {LabelSize::F, LabelFont::Condensed, condensed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrinterSetupFor(c.size, c.font), c.bytes) << static_cast<int>(c.size) << "/" << static_cast<int>(c.font);
}

TEST(PreviewBox, FixedCornersAndSizeFSizedToItsRows) {
  struct Case {
    LabelSize size;
    int rows;
    LabelFont font;
    int x1, y1, x2, y2;
  };
  // For size F the box holds the rows plus a line above and below, centred on the screen: 20 rows
  // run from 2 to 23, 5 rows from 10 to 16. Its font sets the width, columns 15 to 65 or 10 to 70
  // when condensed.
  const Case cases[] = {
      {LabelSize::A, 8, LabelFont::Standard, 16, 5, 64, 15},
      {LabelSize::B, 8, LabelFont::Standard, 16, 5, 64, 19},
      {LabelSize::C, 8, LabelFont::Condensed, 10, 5, 70, 14},
      {LabelSize::D, 8, LabelFont::Standard, 10, 5, 70, 18},
      {LabelSize::E, 8, LabelFont::Standard, 10, 5, 70, 22},
      {LabelSize::F, 20, LabelFont::Standard, 15, 2, 65, 23},
      {LabelSize::F, 5, LabelFont::Condensed, 10, 10, 70, 16},
      {LabelSize::F, 8, LabelFont::Standard, 15, 8, 65, 17},
  };
  for (const Case& c : cases) {
    PreviewBox b = PreviewBoxFor(c.size, c.rows, c.font);
    // Compared as whole vectors, so that a failure prints all four corners together.
    EXPECT_EQ((std::vector<int>{b.x1, b.y1, b.x2, b.y2}), (std::vector<int>{c.x1, c.y1, c.x2, c.y2}))
        << static_cast<int>(c.size) << " " << c.rows;
  }
}

}  // namespace
}  // namespace labelprint::testing
