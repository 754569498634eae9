// The diff renderer. A frame walks the cells row by row and writes only
// those that differ from what the terminal shows. Before a cell it moves
// the cursor by the cheapest means the terminal offers (often none: the
// terminal's cursor moved on with the last character), sets the rendition
// only where it differs from the one left set, and selects the line-drawing
// set only when it changes. Nothing is reset at the end of a frame: the
// rendition stays for the next one, and the cursor stays where the screen
// wants it. Giving the terminal back (sgr0 and the rest) is the exit
// guards' job.
#include "console/platform/render.h"

#include <curses.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace console::platform::render {

namespace {

// Terminfo padding ("$<5>") is for terminals of another age; the bytes must
// not reach the terminal.
std::string Plain(const char* s) {
  std::string out;
  if (!s || s == reinterpret_cast<const char*>(-1)) return out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s && *s != '>') ++s;
      if (!*s) break;
      continue;
    }
    out += *s;
  }
  return out;
}

std::string Cap(const char* name) { return Plain(tigetstr(const_cast<char*>(name))); }
bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

std::string Param(const std::string& format, int a) {
  if (format.empty()) return {};
  return Plain(tiparm(format.c_str(), a));
}
std::string Param(const std::string& format, int a, int b) {
  if (format.empty()) return {};
  return Plain(tiparm(format.c_str(), a, b));
}

// PC colour number -> ANSI colour number: the PC has blue in bit 0 and red
// in bit 2, ANSI the other way round.
constexpr std::array<int16_t, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

int32_t ColourNumber(const Description& d, int pc) {
  if (d.pcColourOrder) return pc;
  return kPcToAnsi[pc & 7] + (pc & 8);
}

// The PC's sixteen colours. The first 16 colours of a terminal are its
// user's palette (often pastel, or dark blue that black text cannot be read
// on); where it takes more, the PC's own shades go out instead.
constexpr std::array<int32_t, 16> kPcRgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The nearest of them among entries 16-255 of a 256-colour terminal, whose
// shades are fixed (the 6x6x6 cube of 0, 95, 135, 175, 215, 255 and the
// grey ramp 8, 18, ... 238): AA comes out as AF, 55 as 5F, the greys as
// A8 and 58.
constexpr std::array<int32_t, 16> kPc256 = {16, 19, 34, 37, 124, 127, 130, 248,
                                            240, 63, 83, 87, 203, 207, 227, 231};

std::string DirectColour(bool foreground, int32_t value) {
  int rgb = value & 0xFFFFFF;
  return std::string("\033[") + (foreground ? "38" : "48") + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

// Terminfo's direct-colour setaf takes values below 8 as palette colours,
// and most terminals that take 24-bit colours say so only in COLORTERM,
// their TERM's description knowing 256: the sequence is the one they all
// take.
std::string SetColour(const Description& d, bool foreground, int32_t value) {
  if (value & kDirect) return DirectColour(foreground, value);
  return Param(foreground ? d.foreground : d.background, value);
}

// Adjacent SGR sequences ("\E[97m\E[42m") go out as one ("\E[97;42m"):
// every terminal that takes SGR takes a parameter list. An empty list is
// the reset, written as 0 inside a longer one. Other bytes keep their
// place.
std::string MergeRenditions(const std::string& s) {
  std::string out, params, single;
  int count = 0;
  auto flush = [&] {
    if (count == 1) out += single;
    if (count > 1) out.append("\033[").append(params).append("m");
    count = 0;
    params.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
      if (j < s.size() && s[j] == 'm') {
        std::string p = s.substr(i + 2, j - i - 2);
        if (count) params += ';';
        params += p.empty() ? std::string("0") : p;
        single = s.substr(i, j - i + 1);
        ++count;
        i = j + 1;
        continue;
      }
    }
    flush();
    out += s[i++];
  }
  flush();
  return out;
}

void AfterNormal(Renderer& r) {
  r.pen = Look{};
  r.penKnown = true;
  const Description& d = r.terminal;
  if (d.lineDrawingOff.empty()) return;  // no such set: nothing to know
  bool resets = d.normal.find(d.lineDrawingOff) != std::string::npos;
  r.lineDrawing = resets ? 0 : -1;
}

void SetLook(Renderer& r, const Look& look, std::string* out) {
  if (r.penKnown && r.pen == look) return;
  const Description& d = r.terminal;
  std::string s;
  // Modes go off only all together, and so do colours back to the default.
  bool reset = (r.pen.modes & ~look.modes) || (look.fg < 0 && r.pen.fg >= 0) || (look.bg < 0 && r.pen.bg >= 0);
  if (!r.penKnown || reset) {
    s += d.normal;
    AfterNormal(r);
  }
  uint8_t add = look.modes & ~r.pen.modes;
  if (add & kBold) s += d.bold;
  if (add & kBlink) s += d.blink;
  if (add & kReverse) s += d.reverse;
  if (look.fg >= 0 && look.fg != r.pen.fg) s += SetColour(d, true, look.fg);
  if (look.bg >= 0 && look.bg != r.pen.bg) s += SetColour(d, false, look.bg);
  r.pen = look;
  *out += MergeRenditions(s);
}

void SetLineDrawing(Renderer& r, bool on, std::string* out) {
  int8_t want = on ? 1 : 0;
  if (r.lineDrawing == want) return;
  *out += on ? r.terminal.lineDrawingOn : r.terminal.lineDrawingOff;
  r.lineDrawing = want;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool IsBlank(const Glyph& g) { return g.length == 1 && g.bytes[0] == ' ' && !g.lineDrawing; }

// Two cells the terminal shows alike: the same glyph in the same look, or
// blanks on the same background (a blank shows no foreground, unless
// reversed).
bool LookAlike(const Renderer& r, Cell a, Cell b) {
  const Glyph &ga = r.glyphs[a.ch], &gb = r.glyphs[b.ch];
  const Look &la = r.looks[a.attr], &lb = r.looks[b.attr];
  if (IsBlank(ga) && IsBlank(gb) && !(la.modes & kReverse))
    return la.bg == lb.bg && (la.modes | kBold) == (lb.modes | kBold);
  return la == lb && ga.length == gb.length && ga.lineDrawing == gb.lineDrawing &&
         std::memcmp(ga.bytes, gb.bytes, ga.length) == 0;
}

// The shown cells from the cursor up to column x written again, when they
// are in the rendition and character set now selected; empty if not.
std::string Rewrite(const Renderer& r, int y, int x, size_t limit) {
  std::string out;
  if (!r.penKnown) return out;
  for (int j = r.column; j < x; ++j) {
    Cell s = r.shown[static_cast<size_t>(y * kColumns + j)];
    const Glyph& g = r.glyphs[s.ch];
    if (!(r.looks[s.attr] == r.pen) || r.lineDrawing != (g.lineDrawing ? 1 : 0)) return {};
    out.append(g.bytes, g.length);
    if (out.size() >= limit) return {};
  }
  return out;
}

void MoveTo(Renderer& r, int y, int x, std::string* out) {
  if (r.row == y && r.column == x) return;
  const Description& d = r.terminal;
  // Some terminals smear bold or reverse along a move.
  if (!d.moveInModes && (!r.penKnown || r.pen.modes)) {
    *out += d.normal;
    AfterNormal(r);
  }
  std::string best = Param(d.address, y, x);
  auto offer = [&](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (r.row == y && r.column >= 0) {
    int n = x - r.column;
    offer(Param(d.toColumn, x));
    if (n > 0) {
      offer(Param(d.right, n));
      if (n <= 8) offer(Repeat(d.rightOne, n));
      offer(Rewrite(r, y, x, best.size()));
    } else {
      offer(Param(d.left, -n));
      if (-n <= 8) offer(Repeat(d.leftOne, -n));
      if (!d.carriageReturn.empty()) {
        if (x == 0) offer(d.carriageReturn);
        else if (x <= 8) offer(d.carriageReturn + Repeat(d.rightOne, x));
      }
    }
  } else if (r.column == x && r.row >= 0) {
    int n = y - r.row;
    offer(Param(d.toRow, y));
    offer(n > 0 ? Param(d.down, n) : Param(d.up, -n));
    // A line feed may bring a carriage return with it (the tty's ONLCR).
    if (n == 1 && d.downOne.find('\n') == std::string::npos) offer(d.downOne);
  }
  // To the start of the next row: where the tty adds a carriage return to
  // a line feed, the one already sent does no harm.
  if (x == 0 && r.row >= 0 && y == r.row + 1 && !d.carriageReturn.empty() && !d.downOne.empty())
    offer(d.carriageReturn + d.downOne);
  *out += best;
  r.row = y;
  r.column = x;
}

void Put(Renderer& r, Cell c, std::string* out) {
  const Glyph& g = r.glyphs[c.ch];
  SetLook(r, r.looks[c.attr], out);
  SetLineDrawing(r, g.lineDrawing, out);
  out->append(g.bytes, g.length);
  // past the last column the cursor waits to wrap, differently per terminal
  if (++r.column >= kColumns) r.row = r.column = -1;
}

// A row that ends in blanks of one attribute is finished with one erase to
// the line end, where the erased cells come out in that attribute's
// background (the default one, or any with bce) and the terminal has
// exactly our width (a wider one would get the colour beyond column 80).
bool EraseTail(Renderer& r, const std::array<Cell, kColumns * kRows>& cells, int y, int x, bool all,
               std::string* out) {
  const Description& d = r.terminal;
  if (d.eraseLine.empty() || r.width != kColumns) return false;
  size_t first = static_cast<size_t>(y * kColumns);
  Cell c = cells[first + static_cast<size_t>(x)];
  const Look& look = r.looks[c.attr];
  if (!IsBlank(r.glyphs[c.ch]) || (look.modes & kReverse) || (look.bg >= 0 && !d.eraseInColour)) return false;
  size_t changed = 0;
  for (int j = x; j < kColumns; ++j) {
    size_t i = first + static_cast<size_t>(j);
    if (!(cells[i] == c)) return false;
    if (all || !(r.shown[i] == c)) ++changed;
  }
  if (changed <= d.eraseLine.size()) return false;
  MoveTo(r, y, x, out);
  SetLook(r, r.looks[c.attr], out);
  *out += d.eraseLine;
  for (int j = x; j < kColumns; ++j) r.shown[first + static_cast<size_t>(j)] = c;
  return true;
}

// A run of blanks of one attribute inside a row is erased in one go where
// that is shorter than writing it (ech leaves the cursor where it is).
// Returns the cells done, 0 if none.
int EraseRun(Renderer& r, const std::array<Cell, kColumns * kRows>& cells, int y, int x, bool all,
             std::string* out) {
  const Description& d = r.terminal;
  if (d.eraseChars.empty()) return 0;
  size_t first = static_cast<size_t>(y * kColumns);
  Cell c = cells[first + static_cast<size_t>(x)];
  const Look& look = r.looks[c.attr];
  if (!IsBlank(r.glyphs[c.ch]) || (look.modes & kReverse) || (look.bg >= 0 && !d.eraseInColour)) return 0;
  int n = 0;
  size_t changed = 0;
  for (int j = x; j < kColumns && cells[first + static_cast<size_t>(j)] == c; ++j, ++n)
    if (all || !(r.shown[first + static_cast<size_t>(j)] == c)) ++changed;
  std::string erase = Param(d.eraseChars, n);
  if (changed <= erase.size() + Param(d.toColumn.empty() ? d.right : d.toColumn, x + n).size()) return 0;
  MoveTo(r, y, x, out);
  SetLook(r, look, out);
  *out += erase;
  for (int j = x; j < x + n; ++j) r.shown[first + static_cast<size_t>(j)] = c;
  return n;
}

// The picture is unknown: reset the rendition, select the normal character
// set and clear, so that every cell is drawn on a known ground. Returns
// whether every cell must be drawn: not when the cleared screen shows
// blanks of an attribute in the default colours.
bool Restart(Renderer& r, std::string* out) {
  const Description& d = r.terminal;
  *out += d.normal;
  AfterNormal(r);
  if (r.lineDrawing != 0 && !d.lineDrawingOff.empty()) *out += d.lineDrawingOff;
  r.lineDrawing = 0;
  *out += d.clearScreen;
  r.row = r.column = -1;
  if (d.clearScreen.empty() || r.blankAttr < 0 || r.width != kColumns) return true;
  r.shown.fill(Cell{' ', static_cast<uint8_t>(r.blankAttr)});
  return false;
}

}  // namespace

Description FromTerminfo() {
  Description d;
  d.address = Cap("cup");
  d.toColumn = Cap("hpa");
  d.toRow = Cap("vpa");
  d.right = Cap("cuf");
  d.left = Cap("cub");
  d.down = Cap("cud");
  d.up = Cap("cuu");
  d.rightOne = Cap("cuf1");
  d.leftOne = Cap("cub1");
  d.carriageReturn = Cap("cr");
  d.downOne = Cap("cud1");
  d.eraseLine = Cap("el");
  d.eraseChars = Cap("ech");
  d.clearScreen = Cap("clear");
  d.normal = Cap("sgr0");
  d.bold = Cap("bold");
  d.blink = Cap("blink");
  d.reverse = Cap("rev");
  d.foreground = Cap("setaf");
  d.background = Cap("setab");
  if (d.foreground.empty() || d.background.empty()) {
    d.foreground = Cap("setf");
    d.background = Cap("setb");
    d.pcColourOrder = true;
  }
  d.colours = d.foreground.empty() || d.background.empty() ? 0 : std::max(0, tigetnum(const_cast<char*>("colors")));
  d.directColour = d.colours > 0 && (Flag("RGB") || d.colours >= 0x1000000);
  d.lineDrawingOn = Cap("smacs");
  d.lineDrawingOff = Cap("rmacs");
  d.hideCursor = Cap("civis");
  d.showCursor = Cap("cnorm");
  d.autoMargins = Flag("am");
  d.lateWrap = Flag("xenl");
  d.eraseInColour = Flag("bce");
  d.moveInModes = Flag("msgr");
  return d;
}

Glyph Utf8Glyph(char32_t ch) {
  Glyph g;
  auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (ch < 0x80) {
    g.bytes[0] = byte(ch);
    g.length = 1;
  } else if (ch < 0x800) {
    g.bytes[0] = byte(0xC0 | (ch >> 6));
    g.bytes[1] = byte(0x80 | (ch & 0x3F));
    g.length = 2;
  } else if (ch < 0x10000) {
    g.bytes[0] = byte(0xE0 | (ch >> 12));
    g.bytes[1] = byte(0x80 | ((ch >> 6) & 0x3F));
    g.bytes[2] = byte(0x80 | (ch & 0x3F));
    g.length = 3;
  } else {
    g.bytes[0] = byte(0xF0 | (ch >> 18));
    g.bytes[1] = byte(0x80 | ((ch >> 12) & 0x3F));
    g.bytes[2] = byte(0x80 | ((ch >> 6) & 0x3F));
    g.bytes[3] = byte(0x80 | (ch & 0x3F));
    g.length = 4;
  }
  return g;
}

void Prepare(Renderer& r, const Description& terminal, const std::array<Glyph, 256>& glyphs) {
  r.terminal = terminal;
  r.glyphs = glyphs;
  const Description& d = r.terminal;
  for (int a = 0; a < 256; ++a) {
    int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    Look l;
    if (a & 0x80) l.modes |= kBlink;
    if (d.directColour && d.colours >= 8) {
      l.fg = kDirect | kPcRgb[static_cast<size_t>(fg)];
      l.bg = kDirect | kPcRgb[static_cast<size_t>(bg)];
    } else if (d.colours >= 256 && !d.pcColourOrder) {
      l.fg = kPc256[static_cast<size_t>(fg)];
      l.bg = kPc256[static_cast<size_t>(bg)];
    } else if (d.colours >= 16) {
      l.fg = ColourNumber(d, fg);
      l.bg = ColourNumber(d, bg);
    } else if (d.colours >= 8) {
      // Always explicit colours: a terminal's default ones are whatever its
      // user chose (Debian's xterm: black on white), so grey on black sent
      // as the default would show the frames and the clock black on white.
      l.fg = ColourNumber(d, fg & 7);
      l.bg = ColourNumber(d, bg);
      if (fg & 8) l.modes |= kBold;
    } else {
      // Without colours the dark grounds (black, blue, green, cyan: the
      // windows and panels) are plain and the light and warm ones (red
      // boxes, grey bars, the brown of the mode line) reversed: a bar
      // that marks a line by turning the background's bit 6 shows.
      if (bg & 4) l.modes |= kReverse;
      if (fg & 8) l.modes |= kBold;
    }
    // a mode the terminal cannot switch on, or not off again, is left out
    if (d.bold.empty() || d.normal.empty()) l.modes &= ~kBold;
    if (d.blink.empty() || d.normal.empty()) l.modes &= ~kBlink;
    if (d.reverse.empty() || d.normal.empty()) l.modes &= ~kReverse;
    r.looks[static_cast<size_t>(a)] = l;
  }
  r.blankAttr = -1;
  if (IsBlank(r.glyphs[' ']))
    for (int a = 0; a < 256 && r.blankAttr < 0; ++a)
      if (r.looks[static_cast<size_t>(a)] == Look{}) r.blankAttr = a;
  Forget(r);
}

void Frame(Renderer& r, const std::array<Cell, kColumns * kRows>& cells, int row, int column, bool cursorVisible,
           std::string* out) {
  const Description& d = r.terminal;
  bool all = !r.shownValid && Restart(r, out);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      size_t i = static_cast<size_t>(y * kColumns + x);
      Cell c = cells[i];
      if (!all && (c == r.shown[i] || LookAlike(r, c, r.shown[i]))) {
        r.shown[i] = c;
        continue;
      }
      // Where writing the last cell scrolls the screen, it stays unwritten.
      if (y == kRows - 1 && x == kColumns - 1 && d.autoMargins && !d.lateWrap && r.width == kColumns) {
        r.shown[i] = c;
        continue;
      }
      if (EraseTail(r, cells, y, x, all, out)) break;
      if (int n = EraseRun(r, cells, y, x, all, out)) {
        x += n - 1;
        continue;
      }
      MoveTo(r, y, x, out);
      Put(r, c, out);
      r.shown[i] = c;
    }
  r.shownValid = true;
  if (cursorVisible) MoveTo(r, row, column, out);
  int8_t visible = cursorVisible ? 1 : 0;
  if (r.cursorVisible != visible) {
    *out += cursorVisible ? d.showCursor : d.hideCursor;
    r.cursorVisible = visible;
  }
}

void Forget(Renderer& r) {
  r.shownValid = false;
  r.penKnown = false;
  r.lineDrawing = -1;
  r.row = r.column = -1;
  r.cursorVisible = -1;
}

}  // namespace console::platform::render
