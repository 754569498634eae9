#include "console/platform/keydecode.h"

#include <array>
#include <string>

#include "console/platform/cp437.h"

namespace console::platform::keydecode {

namespace {

constexpr char kEsc = 0x1B;
// Longer sequences are no key any terminal sends; dropping them bounds the
// wait for a final byte that never comes.
constexpr size_t kMaxSequence = 32;

// A key reached by CSI <number> ; <modifier> <final> (xterm's scheme, which
// tmux and most terminals follow). The columns give the PC code with Shift,
// Ctrl or Alt held; 0 = the PC has no such key.
struct CsiKey {
  char final;
  uint8_t number;  // first parameter; 1 when the terminal sends none
  uint16_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<CsiKey, 55> kCsiKeys = {{
  // cursor and editing keys
  {'A',  1, 0x4800, 0x4800, 0x8D00, 0x9800},  // Up
  {'B',  1, 0x5000, 0x5000, 0x9100, 0xA000},  // Down
  {'C',  1, 0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
  {'D',  1, 0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
  {'H',  1, 0x4700, 0x4700, 0x7700, 0x9700},  // Home (xterm)
  {'F',  1, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End (xterm)
  {'~',  1, 0x4700, 0x4700, 0x7700, 0x9700},  // Home (tmux, Linux console)
  {'~',  7, 0x4700, 0x4700, 0x7700, 0x9700},  // Home (rxvt)
  {'~',  4, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End (tmux, Linux console)
  {'~',  8, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End (rxvt)
  {'~',  2, 0x5200, 0x5200, 0x9200, 0xA200},  // Ins
  {'~',  3, 0x5300, 0x5300, 0x9300, 0xA300},  // Del
  {'~',  5, 0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
  {'~',  6, 0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
  {'Z',  1, 0x0F00, 0x0F00, 0x0F00, 0x0F00},  // Shift-Tab
  // function keys: F1-F4 as SS3 P-S (their modified forms come as CSI 1;m P-S)
  {'P',  1, 0x3B00, 0x5400, 0x5E00, 0x6800},
  {'Q',  1, 0x3C00, 0x5500, 0x5F00, 0x6900},
  {'R',  1, 0x3D00, 0x5600, 0x6000, 0x6A00},
  {'S',  1, 0x3E00, 0x5700, 0x6100, 0x6B00},
  {'~', 11, 0x3B00, 0x5400, 0x5E00, 0x6800},  // F1-F4 (rxvt, PuTTY)
  {'~', 12, 0x3C00, 0x5500, 0x5F00, 0x6900},
  {'~', 13, 0x3D00, 0x5600, 0x6000, 0x6A00},
  {'~', 14, 0x3E00, 0x5700, 0x6100, 0x6B00},
  {'~', 15, 0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
  {'~', 17, 0x4000, 0x5900, 0x6300, 0x6D00},
  {'~', 18, 0x4100, 0x5A00, 0x6400, 0x6E00},
  {'~', 19, 0x4200, 0x5B00, 0x6500, 0x6F00},
  {'~', 20, 0x4300, 0x5C00, 0x6600, 0x7000},
  {'~', 21, 0x4400, 0x5D00, 0x6700, 0x7100},  // F10
  {'~', 23, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11 (Linux console: also Shift-F1)
  {'~', 24, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12 (Linux console: also Shift-F2)
  // Shift-F3..F10 of the Linux console and rxvt
  {'~', 25, 0x5600, 0, 0, 0},
  {'~', 26, 0x5700, 0, 0, 0},
  {'~', 28, 0x5800, 0, 0, 0},
  {'~', 29, 0x5900, 0, 0, 0},
  {'~', 31, 0x5A00, 0, 0, 0},
  {'~', 32, 0x5B00, 0, 0, 0},
  {'~', 33, 0x5C00, 0, 0, 0},
  {'~', 34, 0x5D00, 0, 0, 0},
  // rxvt marks Ctrl with the final '^'
  {'^',  2, 0x9200, 0, 0, 0},
  {'^',  3, 0x9300, 0, 0, 0},
  {'^',  5, 0x8400, 0, 0, 0},
  {'^',  6, 0x7600, 0, 0, 0},
  {'^',  7, 0x7700, 0, 0, 0},
  {'^',  8, 0x7500, 0, 0, 0},
  {'^', 11, 0x5E00, 0, 0, 0},
  {'^', 12, 0x5F00, 0, 0, 0},
  {'^', 13, 0x6000, 0, 0, 0},
  {'^', 14, 0x6100, 0, 0, 0},
  {'^', 15, 0x6200, 0, 0, 0},
  {'^', 17, 0x6300, 0, 0, 0},
  {'^', 18, 0x6400, 0, 0, 0},
  {'^', 19, 0x6500, 0, 0, 0},
  {'^', 20, 0x6600, 0, 0, 0},
  {'^', 21, 0x6700, 0, 0, 0},
}};

// Sequences outside the CSI scheme, whole.
struct RawKey {
  std::string_view bytes;
  uint16_t code;
};
constexpr std::array<RawKey, 39> kRawKeys = {{
  // SS3: cursor keys in keypad-transmit mode, F1-F4, Home/End
  {"\033OA", 0x4800}, {"\033OB", 0x5000}, {"\033OC", 0x4D00}, {"\033OD", 0x4B00},
  {"\033OH", 0x4700}, {"\033OF", 0x4F00},
  {"\033OP", 0x3B00}, {"\033OQ", 0x3C00}, {"\033OR", 0x3D00}, {"\033OS", 0x3E00},
  // rxvt: Ctrl-Up/Down/Right/Left
  {"\033Oa", 0x8D00}, {"\033Ob", 0x9100}, {"\033Oc", 0x7400}, {"\033Od", 0x7300},
  // the keypad in application mode gives what its keys say
  {"\033OM", 13},  {"\033Oj", '*'}, {"\033Ok", '+'}, {"\033Ol", ','}, {"\033Om", '-'},
  {"\033On", '.'}, {"\033Oo", '/'}, {"\033OX", '='},
  {"\033Op", '0'}, {"\033Oq", '1'}, {"\033Or", '2'}, {"\033Os", '3'}, {"\033Ot", '4'},
  {"\033Ou", '5'}, {"\033Ov", '6'}, {"\033Ow", '7'}, {"\033Ox", '8'}, {"\033Oy", '9'},
  // the Linux console's F1-F5
  {"\033[[A", 0x3B00}, {"\033[[B", 0x3C00}, {"\033[[C", 0x3D00}, {"\033[[D", 0x3E00},
  {"\033[[E", 0x3F00},
  // the PC's Ctrl-Enter is Ctrl-J; a few terminals send it for Ctrl-Enter itself
  {"\033[13;5u", 10}, {"\033[27;5;13~", 10},
}};

// Alt + a printable character: the PC scan code of its key, 0 for none.
constexpr std::array<uint8_t, 128> MakeAltTable() {
  std::array<uint8_t, 128> t{};
  constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr uint8_t firstScan[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (size_t i = 0; i < rows[r].size(); ++i) {
      uint8_t scan = static_cast<uint8_t>(firstScan[r] + i);
      t[static_cast<uint8_t>(rows[r][i])] = scan;
      t[static_cast<uint8_t>(rows[r][i] - 'A' + 'a')] = scan;
    }
  constexpr std::string_view digits = "1234567890";  // Alt-1..Alt-0 = 78h..81h
  for (size_t i = 0; i < digits.size(); ++i) t[static_cast<uint8_t>(digits[i])] = static_cast<uint8_t>(0x78 + i);
  t['-'] = 0x82; t['='] = 0x83; t['['] = 0x1A; t[']'] = 0x1B; t[';'] = 0x27; t['\''] = 0x28;
  t['`'] = 0x29; t['\\'] = 0x2B; t[','] = 0x33; t['.'] = 0x34; t['/'] = 0x35;
  return t;
}
constexpr std::array<uint8_t, 128> kAltScan = MakeAltTable();
// clang-format on

Result Key(size_t length, uint16_t code) { return {Match::Complete, length, code}; }
Result Drop(size_t length) { return {Match::NoMatch, length, 0}; }
Result More() { return {Match::Partial, 0, 0}; }

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The PC code for a CSI key with xterm's modifier parameter (1 + Shift 1,
// Alt 2, Ctrl 4, Meta 8). Alt wins over Ctrl over Shift, as the PC's
// keyboard service reports a key with several shifts held.
uint16_t CsiCode(char final, int number, int modifier) {
  for (const CsiKey& k : kCsiKeys) {
    if (k.final != final || k.number != number) continue;
    int bits = modifier - 1;
    if (bits & (2 | 8)) return k.alt;
    if (bits & 4) return k.ctrl;
    if (bits & 1) return k.shift;
    return k.plain;
  }
  return 0;
}

// Parameters "n;m" of a CSI or SS3 sequence; false for anything else
// (private markers, sub-parameters, three numbers, absurd values).
bool ParseParameters(std::string_view p, int* number, int* modifier) {
  int values[2] = {-1, -1};
  int count = 0;
  int current = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 9999) return false;
    } else if (c == ';') {
      if (count == 1) return false;
      values[count++] = current;
      current = -1;
    } else {
      return false;
    }
  }
  values[count] = current;
  *number = values[0] < 0 ? 1 : values[0];
  *modifier = values[1] < 0 ? 1 : values[1];
  return *modifier >= 1;
}

Result Lookup(std::string_view seq, char final, std::string_view params) {
  for (const RawKey& k : kRawKeys)
    if (k.bytes == seq) return Key(seq.size(), k.code);
  int number = 1, modifier = 1;
  if (!ParseParameters(params, &number, &modifier)) return Drop(seq.size());
  uint16_t code = CsiCode(final, number, modifier);
  return code ? Key(seq.size(), code) : Drop(seq.size());
}

// ESC [ ... : parameters 30h-3Fh, intermediates 20h-2Fh, one final byte.
Result DecodeCsi(std::string_view b) {
  if (b.size() < 3) return More();
  if (b[2] == '[') {  // the Linux console's ESC [ [ A..E
    if (b.size() < 4) return More();
    uint8_t c = static_cast<uint8_t>(b[3]);
    if (!IsFinal(c)) return Drop(3);
    return Lookup(b.substr(0, 4), 0, "?");
  }
  size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  size_t paramEnd = i;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= kMaxSequence) return Drop(i);
  if (i == b.size()) return More();
  uint8_t c = static_cast<uint8_t>(b[i]);
  if (!IsFinal(c)) return Drop(i);  // broken: the stray byte is read anew
  std::string_view params = b.substr(2, paramEnd - 2);
  if (paramEnd != i) params = "?";  // intermediates: no key uses them
  return Lookup(b.substr(0, i + 1), static_cast<char>(c), params);
}

// ESC O x, or ESC O <modifier> x as older xterms send modified F1-F4.
Result DecodeSs3(std::string_view b) {
  if (b.size() < 3) return More();
  size_t i = 2;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i < 4) ++i;
  if (i == b.size()) return More();
  uint8_t c = static_cast<uint8_t>(b[i]);
  if (!IsFinal(c)) {
    // ESC O then a control or another ESC: Alt-O, typed just before it
    return i == 2 ? Key(2, 0x1800) : Drop(i);
  }
  std::string_view seq = b.substr(0, i + 1);
  if (i == 2) return Lookup(seq, static_cast<char>(c), "");
  std::string params = "1;";
  params.append(b.substr(2, i - 2));
  return Lookup(seq, static_cast<char>(c), params);
}

// The Alt form of a key the tables know (already Alt: itself); 0 if the PC
// has none.
uint16_t AltCode(uint16_t code) {
  for (const CsiKey& k : kCsiKeys)
    if (k.alt && (code == k.plain || code == k.shift || code == k.ctrl || code == k.alt)) return k.alt;
  return 0;
}

// rxvt-unicode sends Alt with a cursor or function key as ESC and then the
// key's own sequence (ESC ESC[13~ for Alt-F3). Anything else after the
// first ESC was the Esc key, typed before the key that follows.
Result DecodeAltSequence(std::string_view b) {
  if (b.size() == 2) return More();
  if (b[2] != '[' && b[2] != 'O') return Key(1, 27);
  Result inner = b[2] == '[' ? DecodeCsi(b.substr(1)) : DecodeSs3(b.substr(1));
  if (inner.match == Match::Partial) return More();
  uint16_t alt = inner.match == Match::Complete ? AltCode(inner.code) : 0;
  return alt ? Key(inner.length + 1, alt) : Key(1, 27);
}

Result DecodeEscape(std::string_view b) {
  if (b.size() == 1) return More();
  uint8_t next = static_cast<uint8_t>(b[1]);
  if (next == '[') return DecodeCsi(b);
  if (next == 'O') return DecodeSs3(b);
  if (next == kEsc) return DecodeAltSequence(b);
  if (next < 0x80 && kAltScan[next]) return Key(2, static_cast<uint16_t>(kAltScan[next] << 8));
  // ESC before anything else (another ESC, a control, a non-ASCII
  // character) was the Esc key itself; the next byte is a key of its own.
  return Key(1, 27);
}

Result DecodeUtf8(std::string_view b) {
  uint8_t lead = static_cast<uint8_t>(b[0]);
  size_t need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return Drop(1);
  }
  for (size_t i = 1; i < need; ++i) {
    if (i == b.size()) return More();
    uint8_t c = static_cast<uint8_t>(b[i]);
    if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return Drop(i);
    cp = (cp << 6) | (c & 0x3F);
  }
  int code = cp437::FromUnicode(cp);
  return code > 0 ? Key(need, static_cast<uint16_t>(code)) : Drop(need);
}

}  // namespace

Result Decode(std::string_view b, bool utf8, bool shiftF1AsF11) {
  if (b.empty()) return More();
  uint8_t c = static_cast<uint8_t>(b[0]);
  if (c == kEsc) {
    Result r = DecodeEscape(b);
    if (shiftF1AsF11 && r.match == Match::Complete && b.substr(0, r.length) == "\033[23~") r.code = 0x5400;
    if (shiftF1AsF11 && r.match == Match::Complete && b.substr(0, r.length) == "\033[24~") r.code = 0x5500;
    return r;
  }
  if (c == 0x7F) return Key(1, 8);  // the Backspace key of most terminals
  if (c == 0) return Drop(1);       // Ctrl-Space: the PC has no character for it
  if (c < 0x80) return Key(1, c);   // Ctrl+letter, Tab, Enter (13), Ctrl-J (10) ...
  if (utf8) return DecodeUtf8(b);
  int code = c >= 0xA0 ? cp437::FromUnicode(c) : -1;
  return code > 0 ? Key(1, static_cast<uint16_t>(code)) : Drop(1);
}

Result DecodeStale(std::string_view b, bool utf8, bool shiftF1AsF11) {
  Result r = Decode(b, utf8, shiftF1AsF11);
  if (r.match != Match::Partial) return r;
  // Esc pressed twice, or Esc just before a key that did not come whole
  if (b == "\033" || b.substr(0, 2) == "\033\033") return Key(1, 27);
  if (b == "\033[") return Key(2, 0x1A00);  // Alt-[
  if (b == "\033O") return Key(2, 0x1800);  // Alt-O
  return Drop(b.size());
}

int StaleAfterMs(std::string_view b) { return b == "\033" || b == "\033\033" ? 40 : 150; }

}  // namespace console::platform::keydecode
