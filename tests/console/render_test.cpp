// The diff renderer on hand-written terminal descriptions: the exact bytes
// for small changes (what a typed character, a colour change or a cursor
// move costs), the rendition kept between frames, the 8-colour and no-colour
// looks, the line-drawing set, erasing to the line end and full repaints.
#include "console/platform/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/cp437.h"
#include "console/platform/terminal.h"

namespace {

namespace cp = console::platform;
namespace render = console::platform::render;

// xterm-16color: the colours go out as the short SGR forms, which the
// tests of what a change costs count. 256 and 24-bit colours: below.
render::Description Xterm() {
  render::Description d;
  d.address = "\033[%i%p1%d;%p2%dH";
  d.toColumn = "\033[%i%p1%dG";
  d.toRow = "\033[%i%p1%dd";
  d.right = "\033[%p1%dC";
  d.left = "\033[%p1%dD";
  d.down = "\033[%p1%dB";
  d.up = "\033[%p1%dA";
  d.rightOne = "\033[C";
  d.leftOne = "\b";
  d.downOne = "\n";
  d.carriageReturn = "\r";
  d.eraseLine = "\033[K";
  d.eraseChars = "\033[%p1%dX";
  d.clearScreen = "\033[H\033[2J";
  d.normal = "\033(B\033[m";
  d.bold = "\033[1m";
  d.blink = "\033[5m";
  d.reverse = "\033[7m";
  d.foreground = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  d.background = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  d.colours = 16;
  d.lineDrawingOn = "\033(0";
  d.lineDrawingOff = "\033(B";
  d.hideCursor = "\033[?25l";
  d.showCursor = "\033[?12l\033[?25h";
  d.autoMargins = d.lateWrap = d.eraseInColour = d.moveInModes = true;
  return d;
}

// The Linux console: 8 colours (bold for the bright ones), the line-drawing
// set by shift-out and shift-in, which its sgr0 also sends.
render::Description Linux() {
  render::Description d = Xterm();
  d.normal = std::string("\033[m\017");
  d.foreground = std::string("\033[3%p1%dm");
  d.background = std::string("\033[4%p1%dm");
  d.colours = 8;
  d.lineDrawingOn = std::string(1, '\016');
  d.lineDrawingOff = std::string(1, '\017');
  return d;
}

std::array<render::Glyph, 256> Utf8Glyphs() {
  std::array<render::Glyph, 256> g{};
  for (int c = 0; c < 256; ++c) g[static_cast<size_t>(c)] = render::Utf8Glyph(cp::cp437::ToUnicode(static_cast<uint8_t>(c)));
  return g;
}

// Without UTF-8: frame characters from the line-drawing set.
std::array<render::Glyph, 256> NarrowGlyphs() {
  std::array<render::Glyph, 256> g{};
  for (int c = 0; c < 256; ++c) {
    cp::cp437::Fallback f = cp::cp437::FallbackFor(static_cast<uint8_t>(c));
    g[static_cast<size_t>(c)].bytes[0] = f.acs ? f.acs : f.ascii;
    g[static_cast<size_t>(c)].lineDrawing = f.acs != 0;
  }
  return g;
}

struct Wire {
  render::Renderer r;
  std::array<cp::Cell, cp::kColumns * cp::kRows> cells{};
  int row = 0, column = 0;
  bool visible = true;

  explicit Wire(const render::Description& d, const std::array<render::Glyph, 256>& glyphs = Utf8Glyphs()) {
    render::Prepare(r, d, glyphs);
  }
  void Put(int x, int y, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      cells[static_cast<size_t>(y * cp::kColumns + x) + i] = cp::Cell{static_cast<uint8_t>(text[i]), attr};
  }
  std::string Frame() {
    std::string out;
    render::Frame(r, cells, row, column, visible, &out);
    return out;
  }
};

// The logger's entry line: a field on row 11 in white on blue, "D" typed,
// the cursor behind it; the first frames are drawn and thrown away.
Wire EntryLine(const render::Description& d) {
  Wire w(d);
  w.Put(10, 11, std::string(12, ' '), 0x1F);
  w.row = 11;
  w.column = 10;
  w.Frame();
  w.Put(10, 11, "D", 0x1F);
  w.column = 11;
  w.Frame();
  return w;
}

TEST(Render, SmallChangesCostOnlyTheirBytes) {
  struct Case {
    const char* what;
    int x, y;  // the one changed cell, -1: none
    uint8_t ch, attr;
    int row, column;  // cursor afterwards
    bool visible;
    std::string expect;
  } cases[] = {
      {"typed in the colours set, cursor moves on", 11, 11, 'L', 0x1F, 11, 12, true, "L"},
      {"a few cells on: the blanks between written again", 14, 11, 'X', 0x1F, 11, 15, true, "   X"},
      {"far along the row: column address", 30, 11, 'X', 0x1F, 11, 31, true, "\033[31GX"},
      {"two cells back: backspaces", 9, 11, 'X', 0x1F, 11, 10, true, "\b\bX"},
      {"start of the row: carriage return", 0, 11, 'X', 0x07, 11, 1, true, "\r\033[37;40mX"},
      {"same column, other row: row address", 11, 3, 'X', 0x1F, 3, 12, true, "\033[4dX"},
      {"elsewhere: full address", 40, 20, 'X', 0x1F, 20, 41, true, "\033[21;41HX"},
      {"other colours: one merged SGR", 11, 11, 'R', 0x4E, 11, 12, true, "\033[93;41mR"},
      {"only the background differs", 11, 11, 'R', 0x4F, 11, 12, true, "\033[41mR"},
      {"blink added: only blink", 11, 11, 'B', 0x9F, 11, 12, true, "\033[5mB"},
      {"cursor alone, two blanks on", -1, 0, 0, 0, 11, 13, true, "  "},
      {"cursor alone, where it is", -1, 0, 0, 0, 11, 11, true, ""},
      {"hidden cursor is not moved", 11, 11, 'L', 0x1F, 0, 0, false, "L\033[?25l"},
      {"back to the field after a change elsewhere", 70, 0, '7', 0x1E, 11, 11, true,
       "\033[1;71H\033[93m7\033[12;12H"},
  };
  for (const Case& c : cases) {
    Wire w = EntryLine(Xterm());
    if (c.x >= 0) w.cells[static_cast<size_t>(c.y * cp::kColumns + c.x)] = cp::Cell{c.ch, c.attr};
    w.row = c.row;
    w.column = c.column;
    w.visible = c.visible;
    EXPECT_EQ(w.Frame(), c.expect) << c.what;
    EXPECT_EQ(w.Frame(), "") << c.what << ": nothing changed since";
  }
}

// The rendition is left set between frames: typing along a field in its
// colours sends the characters and nothing else, however many frames.
TEST(Render, TypingAlongAFieldSendsOnlyTheCharacters) {
  Wire w = EntryLine(Xterm());
  std::string wire;
  for (int i = 0; i < 6; ++i) {
    w.Put(11 + i, 11, std::string(1, static_cast<char>('A' + i)), 0x1F);
    w.column = 12 + i;
    wire += w.Frame();
  }
  EXPECT_EQ(wire, "ABCDEF");
}

// Each step from the one before: the rendition changes by the least the
// terminal allows.
TEST(Render, EightColoursUseBoldAndExplicitColours) {
  struct Step {
    uint8_t attr;
    std::string expect;  // bytes before the character
  } steps[] = {
      {0x1E, "\033[1;33;44m"},           // yellow on blue: brown made bright
      {0x1E, ""},                        // the same again: nothing
      {0x1F, "\033[37m"},                // bold stays
      {0x17, "\033[m\017\033[37;44m"},    // bold off: only by a reset
      {0x07, "\033[40m"},               // light grey on black is a colour too
      {0x0F, "\033[1m"},
      {0x8C, "\033[5;31m"},              // blinking light red on black
  };
  Wire t(Linux());
  t.Frame();
  for (const Step& s : steps) {
    t.Put(0, 0, "Q", s.attr);
    t.Put(0, 0, s.expect.empty() ? "R" : "Q", s.attr);
    t.column = 0;
    EXPECT_EQ(t.Frame(), s.expect + (s.expect.empty() ? "R\b" : "Q\b")) << int(s.attr);
  }
}

TEST(Render, WithoutColoursReverseAndBold) {
  render::Description d = Xterm();
  d.foreground.clear();
  d.background.clear();
  d.colours = 0;
  Wire w(d);
  w.Frame();
  struct {
    uint8_t attr;
    std::string expect;
  } steps[] = {{0x70, "\033[7m"}, {0x7F, "\033[1m"}, {0x0F, "\033(B\033[0;1m"}, {0x01, "\033(B\033[m"}};
  for (const auto& s : steps) {
    w.Put(0, 0, "Q", s.attr);
    w.column = 0;
    EXPECT_EQ(w.Frame(), s.expect + "Q\b") << int(s.attr);
  }
}

TEST(Render, LineDrawingIsSelectedOnlyWhenItChanges) {
  Wire w(Xterm(), NarrowGlyphs());
  w.Frame();
  w.Put(0, 0, "\xC9\xCD\xCD\xBB", 0x07);  // a double frame top: single lines here
  w.Put(4, 0, "AB", 0x07);
  w.Put(6, 0, "\xBA", 0x07);
  w.column = 7;
  EXPECT_EQ(w.Frame(), "\033(0lqqk\033(BAB\033(0x");
  w.Put(7, 0, "\xC4", 0x07);
  w.column = 8;
  EXPECT_EQ(w.Frame(), "q");  // the set is still selected
  w.Put(8, 0, "A", 0x1F);  // a letter in other colours: both change
  w.column = 9;
  EXPECT_EQ(w.Frame(), "\033[97;44m\033(BA");
}

TEST(Render, FullRepaintsClearAndEraseBlankRowTails) {
  // bce and 80 columns: a blank row is one erase
  Wire w(Xterm());
  for (size_t i = 0; i < w.cells.size(); ++i) w.cells[i] = cp::Cell{' ', 0x20};
  w.Put(0, 0, "TOP", 0x2F);
  w.row = w.column = 0;
  std::string out = w.Frame();
  EXPECT_EQ(out.rfind("\033(B\033[m\033[H\033[2J", 0), 0u) << out;  // reset, then clear
  EXPECT_NE(out.find("\033[1;1H\033[97;42mTOP\033[30m\033[K\r\n\033[K\r\n"), std::string::npos)
      << testing::PrintToString(out);
  EXPECT_LT(out.size(), 200u) << testing::PrintToString(out);

  // a row of blanks in green, then a dialog row: frame, blanks, frame
  struct {
    const char* what;
    bool bce;
    int width;
    std::string row, dialog;
  } cases[] = {
      {"bce, 80 columns", true, 80, "\033[6d\033[30;42m\033[K",
       "\033[8;21H\033[93;41m\xe2\x96\x92\033[38X\033[60G\xe2\x96\x92\033[20;11H"},
      {"no bce: blanks in colour written out", false, 80, "\033[6d\033[30;42m" + std::string(80, ' ') + "\033[6;1H",
       "\033[8;21H\033[93;41m\xe2\x96\x92" + std::string(38, ' ') + "\xe2\x96\x92\033[20;11H"},
      {"wider terminal: the colour must not run past column 80", true, 100, "\033[6d\033[30;42m\033[80X", ""},
  };
  for (const auto& c : cases) {
    render::Description d = Xterm();
    d.eraseInColour = c.bce;
    Wire v(d);
    v.r.width = c.width;
    v.Frame();
    v.Put(0, 5, std::string(80, ' '), 0x20);
    v.row = 5;
    v.column = 0;
    EXPECT_EQ(v.Frame(), c.row) << c.what;
    EXPECT_EQ(v.Frame(), "") << c.what;
    if (c.dialog.empty()) continue;
    v.Put(20, 7, "\xB1" + std::string(38, ' ') + "\xB1", 0x4E);
    v.row = 19;
    v.column = 10;
    EXPECT_EQ(v.Frame(), c.dialog) << c.what;
  }
}

// An 8-colour terminal's default colours are the user's (Debian's xterm:
// black on white): grey or white on black must never be left to them, nor
// may a cleared screen count as grey on black.
// Every character the bytes print, with the colours in force for it (-1:
// the terminal's default), read by a small SGR model of the terminal.
struct Printed {
  char ch;
  int fg, bg;
};
std::vector<Printed> PrintedCells(const std::string& out) {
  std::vector<Printed> cells;
  int fg = -1, bg = -1;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      if (end < out.size() && out[end] == 'm') {
        std::string list = out.substr(i + 2, end - i - 2) + ";";
        for (size_t p = 0, q; (q = list.find(';', p)) != std::string::npos; p = q + 1) {
          int v = q == p ? 0 : std::stoi(list.substr(p, q - p));
          if (v == 0) fg = bg = -1;
          if (v >= 30 && v <= 37) fg = v - 30;
          if (v == 39) fg = -1;
          if (v >= 40 && v <= 47) bg = v - 40;
          if (v == 49) bg = -1;
        }
      }
      i = end;
    } else if (c == 0x1B) {
      i += 2;  // a character-set selection
    } else if (c >= 0x20) {
      cells.push_back({out[i], fg, bg});
    }
  }
  return cells;
}

// An 8-colour terminal's default colours are the user's (Debian's xterm:
// black on white): grey or white on black must never be left to them, nor
// may a cleared screen count as grey on black.
TEST(Render, GreyAndWhiteOnBlackGoOutInExplicitColours) {
  render::Description d = Linux();
  d.eraseInColour = false;
  Wire w(d, NarrowGlyphs());
  for (int y = 0; y < cp::kRows; ++y) w.Put(0, y, std::string(cp::kColumns, ' '), 0x07);
  w.Put(0, 3, "HI", 0x07);
  w.Put(0, 4, "\xCD\xCD", 0x0F);
  w.row = 3;
  w.column = 2;
  std::vector<Printed> cells = PrintedCells(w.Frame());
  ASSERT_GE(cells.size(), size_t(cp::kColumns * cp::kRows - 1));  // all drawn, the last cell maybe not
  for (const Printed& p : cells) {
    EXPECT_EQ(p.fg, 7) << p.ch;
    EXPECT_EQ(p.bg, 0) << p.ch;
  }
}

TEST(Render, ForgetRepaintsEverything) {
  Wire w = EntryLine(Xterm());
  EXPECT_EQ(w.Frame(), "");
  render::Forget(w.r);
  std::string out = w.Frame();
  EXPECT_EQ(out.rfind("\033(B\033[m\033[H\033[2J", 0), 0u);
  EXPECT_NE(out.find("\033[97;44mD"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("\033[?12l\033[?25h"), std::string::npos);  // the cursor shown again
}

TEST(Render, LastColumnAndMovesInModes) {
  // After the last column the cursor position is not trusted.
  Wire w(Xterm());
  w.Frame();
  w.Put(79, 2, "E", 0x07);
  w.Put(0, 3, "N", 0x07);
  w.row = 3;
  w.column = 1;
  EXPECT_EQ(w.Frame(), "\033[3;80HE\033[4;1HN");

  // Where writing the last cell scrolls the screen, it is left out.
  render::Description noLateWrap = Xterm();
  noLateWrap.lateWrap = false;
  Wire s(noLateWrap);
  s.Frame();
  s.Put(79, 24, "Z", 0x07);
  s.row = s.column = 0;
  EXPECT_EQ(s.Frame().find('Z'), std::string::npos);

  // A terminal that smears bold along a move gets a reset before it.
  render::Description smears = Xterm();
  smears.moveInModes = false;
  Wire m(smears);
  m.Frame();
  m.Put(0, 0, "B", 0x9F);
  m.Put(0, 5, "C", 0x9F);
  m.row = 5;
  m.column = 1;
  EXPECT_EQ(m.Frame(), "\033[5;97;44mB\033(B\033[m\033[6;1H\033[5;97;44mC");
}

// The PC's shades where the terminal has more than its 16 user-set colours:
// the nearest fixed entry of a 256-colour terminal, computed here from the
// cube and the grey ramp, or the exact 24-bit value.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kPcShades[16] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                               {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                               {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                               {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

Rgb Entry256(int i) {
  if (i >= 232) return {8 + 10 * (i - 232), 8 + 10 * (i - 232), 8 + 10 * (i - 232)};
  const int level[6] = {0, 95, 135, 175, 215, 255};
  int n = i - 16;
  return {level[n / 36], level[n / 6 % 6], level[n % 6]};
}

int Nearest256(Rgb c) {
  int best = 16, bestDistance = 1 << 30;
  for (int i = 16; i < 256; ++i) {
    Rgb e = Entry256(i);
    int d = (e.r - c.r) * (e.r - c.r) + (e.g - c.g) * (e.g - c.g) + (e.b - c.b) * (e.b - c.b);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

TEST(Render, ThePcsOwnShadesWhereTheTerminalHasThem) {
  render::Description xterm256 = Xterm();
  xterm256.colours = 256;
  render::Description direct = xterm256;
  direct.directColour = true;
  for (int c = 0; c < 16; ++c) {
    const Rgb& shade = kPcShades[c];
    // the colour in front, black behind, from a grey-on-blue start
    Wire w256(xterm256), wDirect(direct);
    for (Wire* w : {&w256, &wDirect}) {
      w->cells.fill(cp::Cell{' ', 0x17});
      w->column = 0;
      w->Frame();
      w->Put(0, 0, "R", static_cast<uint8_t>(0x10 | c));
    }
    std::string want256 = "\033[38;5;" + std::to_string(Nearest256(shade)) + "mR\b";
    std::string wantDirect = "\033[38;2;" + std::to_string(shade.r) + ";" + std::to_string(shade.g) + ";" +
                             std::to_string(shade.b) + "mR\b";
    if (c == 7) want256 = wantDirect = "R\b";  // the start's own grey
    EXPECT_EQ(w256.Frame(), want256) << "256 colours, PC colour " << c;
    EXPECT_EQ(wDirect.Frame(), wantDirect) << "24-bit, PC colour " << c;
  }
  // Both colours of a cell in one sequence; 16 colours keep the short form.
  struct {
    render::Description d;
    std::string expect;
  } cases[] = {
      {Xterm(), "\033[93;41mR"},
      {xterm256, "\033[38;5;227;48;5;124mR"},
      {direct, "\033[38;2;255;255;85;48;2;170;0;0mR"},
  };
  for (auto& c : cases) {
    Wire w = EntryLine(c.d);
    w.cells[static_cast<size_t>(11 * cp::kColumns + 11)] = cp::Cell{'R', 0x4E};
    w.column = 12;
    EXPECT_EQ(w.Frame(), c.expect) << c.d.colours << (c.d.directColour ? " direct" : "");
  }
}

// What the environment asks for: COLORTERM names 24-bit colours, NO_COLOR
// takes every colour away (an empty one counts as unset).
TEST(Render, ColourTermAndNoColor) {
  struct {
    const char* colourTerm;
    const char* noColour;
    int colours;
    bool direct;
  } cases[] = {
      {nullptr, nullptr, 16, false}, {"truecolor", nullptr, 16, true}, {"24bit", nullptr, 16, true},
      {"yes", nullptr, 16, false},   {nullptr, "1", 0, false},          {"truecolor", "1", 0, false},
      {nullptr, "", 16, false},
  };
  for (const auto& c : cases) {
    render::Description d = Xterm();
    cp::terminal::ApplyColourChoice(d, c.colourTerm, c.noColour);
    EXPECT_EQ(d.colours, c.colours) << (c.colourTerm ? c.colourTerm : "-") << " " << (c.noColour ? c.noColour : "-");
    EXPECT_EQ(d.directColour, c.direct) << (c.colourTerm ? c.colourTerm : "-");
  }
  render::Description linuxConsole = Linux();
  linuxConsole.colours = 0;
  cp::terminal::ApplyColourChoice(linuxConsole, "truecolor", nullptr);
  EXPECT_FALSE(linuxConsole.directColour) << "no colours at all: none of 24 bits either";
}

// Without colours (TERM=vt100, or NO_COLOR) a bar that marks a line by
// turning the background's bit 6 (the statistics panel's mode, the menus)
// changes the line between plain and reversed, and the rest keeps bold for
// the bright colours.
TEST(Render, WithoutColoursTheMarkedLineShows) {
  render::Description d = Xterm();
  cp::terminal::ApplyColourChoice(d, nullptr, "1");
  EXPECT_TRUE(d.foreground.empty() && d.background.empty());
  render::Renderer r;
  render::Prepare(r, d, Utf8Glyphs());
  for (int a = 0; a < 256; ++a) {
    const render::Look& look = r.looks[static_cast<size_t>(a)];
    EXPECT_EQ(look.fg, -1) << a;
    EXPECT_EQ(look.bg, -1) << a;
    EXPECT_NE(look.modes & render::kReverse, r.looks[static_cast<size_t>(a ^ 0x40)].modes & render::kReverse) << a;
    EXPECT_EQ((look.modes & render::kBold) != 0, (a & 0x08) != 0) << a;
  }
  // the statistics panel (white on cyan) and its mode line (toggled by 50h)
  Wire w(d);
  w.Frame();
  w.Put(0, 0, "Q", 0x3F);
  w.column = 0;
  EXPECT_EQ(w.Frame(), "\033[1mQ\b");
  w.Put(0, 0, "Q", 0x3F ^ 0x50);
  EXPECT_EQ(w.Frame(), "\033[7mQ\b");
}

}  // namespace
