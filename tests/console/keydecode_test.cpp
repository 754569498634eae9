#include "console/platform/keydecode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/platform/keyboard.h"

namespace {

using console::platform::keydecode::Decode;
using console::platform::keydecode::DecodeStale;
using console::platform::keydecode::Match;
using console::platform::keydecode::Result;
namespace key = console::platform::key;

struct KeyCase {
  const char* terminal;
  std::string bytes;
  uint16_t code;
};

// What each terminal sends for the keys the programs use, and the PC code.
const std::vector<KeyCase> kKeyCases = {
    // xterm and tmux (both TERM=tmux-256color and TERM=screen)
    {"xterm", "\033OP", key::F1},
    {"xterm", "\033OS", 0x3E00},
    {"xterm", "\033[15~", 0x3F00},
    {"xterm", "\033[21~", 0x4400},
    {"xterm", "\033[23~", key::F11},
    {"xterm", "\033[24~", key::F12},
    {"xterm", "\033[1;2P", key::ShiftF1},
    {"xterm", "\033[1;2R", 0x5600},
    {"xterm", "\033[15;2~", 0x5800},
    {"xterm", "\033[21;2~", 0x5D00},
    {"xterm", "\033[1;5P", key::CtrlF1},
    {"xterm", "\033[1;5S", 0x6100},
    {"xterm", "\033[1;3R", 0x6A00},  // Alt-F3
    {"xterm", "\033[1;3S", 0x6B00},  // Alt-F4
    {"xterm", "\033[19;3~", 0x6F00},  // Alt-F8
    {"xterm", "\033[A", key::Up},
    {"xterm", "\033[B", key::Down},
    {"xterm", "\033[C", key::Right},
    {"xterm", "\033[D", key::Left},
    {"xterm", "\033OA", key::Up},  // keypad-transmit mode
    {"xterm", "\033OD", key::Left},
    {"xterm", "\033[H", key::Home},
    {"xterm", "\033[F", key::End},
    {"xterm", "\033OH", key::Home},
    {"xterm", "\033OF", key::End},
    {"xterm", "\033[1;5D", key::CtrlLeft},
    {"xterm", "\033[1;5C", key::CtrlRight},
    {"xterm", "\033[1;5H", key::CtrlHome},
    {"xterm", "\033[1;5F", key::CtrlEnd},
    {"xterm", "\033[5;5~", key::CtrlPgUp},
    {"xterm", "\033[6;5~", key::CtrlPgDn},
    {"xterm", "\033[2~", key::Ins},
    {"xterm", "\033[3~", key::Del},
    {"xterm", "\033[5~", key::PgUp},
    {"xterm", "\033[6~", key::PgDn},
    {"xterm", "\033[Z", key::ShiftTab},
    {"xterm", "\033[1;6D", key::CtrlLeft},  // Ctrl-Shift counts as Ctrl
    {"xterm", "\033O5P", key::CtrlF1},      // older xterm modified F1-F4
    {"xterm", "\033[13;5u", key::CtrlEnter},
    {"tmux", "\033[1~", key::Home},
    {"tmux", "\033[4~", key::End},
    // Alt as an ESC prefix, letters of either case, digits
    {"any", "\033x", 0x2D00},
    {"any", "\033X", 0x2D00},
    {"any", "\033q", 0x1000},
    {"any", "\033p", 0x1900},
    {"any", "\033a", 0x1E00},
    {"any", "\033l", 0x2600},
    {"any", "\033z", 0x2C00},
    {"any", "\033m", 0x3200},
    {"any", "\033k", 0x2500},
    {"any", "\0331", 0x7800},
    {"any", "\0338", 0x7F00},
    {"any", "\0330", 0x8100},
    // single bytes
    {"any", "\x7f", key::Backspace},
    {"any", "\x08", key::Backspace},
    {"any", "\r", key::Enter},
    {"any", "\n", key::CtrlEnter},
    {"any", "\t", key::Tab},
    {"any", "\x02", 2},   // Ctrl-B
    {"any", "\x18", 24},  // Ctrl-X
    {"any", "\x03", 3},   // Ctrl-C is a key: no signal in raw mode
    {"any", "#", '#'},
    {"any", "a", 'a'},
    // UTF-8 characters that code page 437 has
    {"utf8", "\xc3\xa9", 0x82},      // e acute
    {"utf8", "\xc3\xa5", 0x86},      // a ring (the call field's character 134)
    {"utf8", "\xc2\xb0", 0xF8},      // degree
    {"utf8", "\xe2\x95\x94", 0xC9},  // double top-left corner
    // the Linux console
    {"linux", "\033[[A", key::F1},
    {"linux", "\033[[E", 0x3F00},
    {"linux", "\033[25~", 0x5600},  // Shift-F3
    {"linux", "\033[34~", 0x5D00},  // Shift-F10
    // F11's and F12's bytes, which both send for Shift-F1 and Shift-F2
    {"linux", "\033[23~", key::ShiftF1},
    {"linux", "\033[24~", 0x5500},
    {"rxvt", "\033[23~", key::ShiftF1},
    {"rxvt", "\033[24~", 0x5500},
    {"rxvt", "\033[25~", 0x5600},  // Shift-F3
    // rxvt
    {"rxvt", "\033[7~", key::Home},
    {"rxvt", "\033[8~", key::End},
    {"rxvt", "\033Od", key::CtrlLeft},
    {"rxvt", "\033[5^", key::CtrlPgUp},
    {"rxvt", "\033[11^", key::CtrlF1},
    // rxvt-unicode: Alt with a cursor or function key is ESC + the key's sequence
    {"rxvt", "\033\033[13~", 0x6A00},  // Alt-F3
    {"rxvt", "\033\033[14~", 0x6B00},  // Alt-F4
    {"rxvt", "\033\033[19~", 0x6F00},  // Alt-F8
    {"rxvt", "\033\033[11~", 0x6800},  // Alt-F1
    {"rxvt", "\033\033[A", 0x9800},    // Alt-Up
    {"rxvt", "\033\033OA", 0x9800},    // Alt-Up in keypad-transmit mode
    {"rxvt", "\033\033[5^", 0x9900},   // Alt-Ctrl-PgUp: Alt wins
    // st with keypad-transmit on (without it Del, Ins, Ctrl-End are ESC[P, ESC[4h, ESC[J)
    {"st", "\033[3~", key::Del},
    {"st", "\033[2~", key::Ins},
    {"st", "\033[1;5F", key::CtrlEnd},
    {"st", "\033[1;5H", key::CtrlHome},
    {"st", "\033OH", key::Home},
    {"st", "\033[4~", key::End},
};

// The Linux console and rxvt cannot tell Shift-F1 from F11: the decoder is
// told so for them (TERM linux, rxvt*), every other terminal keeps F11.
bool SendsF11ForShiftF1(std::string_view terminal) { return terminal == "linux" || terminal == "rxvt"; }

TEST(KeyDecode, EveryTerminalSequenceGivesItsPcCode) {
  for (const KeyCase& c : kKeyCases) {
    Result r = Decode(c.bytes, true, SendsF11ForShiftF1(c.terminal));
    EXPECT_EQ(r.match, Match::Complete) << c.terminal << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.length, c.bytes.size()) << c.terminal << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.code, c.code) << c.terminal << " " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecode, EveryProperPrefixOfAMultiByteKeyIsPartial) {
  for (const KeyCase& c : kKeyCases)
    for (size_t n = 1; n < c.bytes.size(); ++n) {
      // ESC + letter is complete at two bytes; only ESC O and ESC [ go on.
      Result r = Decode(c.bytes.substr(0, n));
      EXPECT_EQ(r.match, Match::Partial) << testing::PrintToString(c.bytes.substr(0, n));
    }
}

TEST(KeyDecode, KeysFollowingEachOtherInOneReadComeApart) {
  std::string stream = "\033[1;5DK\033OP\xc3\xa9\033x\r\033[[A\x7f";
  std::vector<uint16_t> want = {key::CtrlLeft, 'K', key::F1, 0x82, 0x2D00, key::Enter, key::F1, key::Backspace};
  std::vector<uint16_t> got;
  while (!stream.empty()) {
    Result r = Decode(stream);
    ASSERT_NE(r.match, Match::Partial);
    if (r.match == Match::Complete) got.push_back(r.code);
    stream.erase(0, r.length);
  }
  EXPECT_EQ(got, want);
}

TEST(KeyDecode, StaleBuffersAreLoneEscOrAltOrDropped) {
  struct {
    std::string bytes;
    Match match;
    size_t length;
    uint16_t code;
  } cases[] = {
      {"\033", Match::Complete, 1, key::Esc},
      {"\033O", Match::Complete, 2, 0x1800},  // Alt-O
      {"\033[", Match::Complete, 2, 0x1A00},  // Alt-[
      {"\033\033", Match::Complete, 1, key::Esc},      // Esc twice: one now, one later
      {"\033\033[1", Match::Complete, 1, key::Esc},
      {"\033[1;5", Match::NoMatch, 5, 0},
      {"\033[[", Match::NoMatch, 3, 0},
      {"\xc3", Match::NoMatch, 1, 0},
      {"\xe2\x95", Match::NoMatch, 2, 0},
  };
  for (const auto& c : cases) {
    Result r = DecodeStale(c.bytes);
    EXPECT_EQ(r.match, c.match) << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.bytes);
  }
}

// Unknown or broken input is dropped up to the byte that broke it, and the
// key after it still comes through.
TEST(KeyDecode, UnknownAndBrokenSequencesAreDroppedWithoutEatingTheNextKey) {
  struct {
    std::string junk;
    size_t dropped;  // bytes the first answer drops
  } cases[] = {
      {"\033[99~", 5},           // no such key
      {"\033[?1;2c", 7},         // a terminal's answer to a query
      {"\033[200~", 6},          // bracketed-paste marker
      {"\033[1;5", 5},           // cut off by the next ESC
      {"\033[1;5X", 6},          // unknown final
      {"\033[1;2;3;4P", 10},     // too many parameters
      {"\033[1:5P", 6},          // sub-parameters
      {"\033O", 2},              // Alt-O: consumed as a key (see below)
      {"\033O5", 3},             // SS3 cut off
      {"\033[[", 3},             // Linux F-key cut off
      {"\x80", 1},               // stray continuation byte
      {"\xc3", 1},               // lead byte without its continuation
      {"\xe2\x98\x83", 3},       // a snowman: code page 437 has none
      {"\xf4\x90\x80\x80", 1},   // beyond Unicode
      {"\xed\xa0\x80", 1},       // a surrogate
      {"\xc0\xaf", 1},           // overlong
      {std::string(1, '\0'), 1}, // Ctrl-Space
  };
  for (const auto& c : cases) {
    std::string stream = c.junk + "\033[B";
    Result first = Decode(stream);
    ASSERT_NE(first.match, Match::Partial) << testing::PrintToString(c.junk);
    EXPECT_EQ(first.length, c.dropped) << testing::PrintToString(c.junk);
    std::string rest = stream.substr(first.length);
    Result r;
    do {
      r = Decode(rest);
      ASSERT_NE(r.match, Match::Partial) << testing::PrintToString(c.junk);
      rest.erase(0, r.length);
    } while (!rest.empty());
    EXPECT_EQ(r.code, key::Down) << testing::PrintToString(c.junk);
  }
}

TEST(KeyDecode, EscBeforeAControlOrAnotherEscIsTheEscKey) {
  // ESC ESC x: Esc, then Alt-X; ESC ESC [99~: Esc, then a sequence of no key
  for (std::string s : {"\033\033x", "\033\033\r", "\033\033[99~", "\033\r", "\033\x7f", "\033\xc3\xa9"}) {
    Result r = Decode(s);
    EXPECT_EQ(r.match, Match::Complete);
    EXPECT_EQ(r.length, 1u);
    EXPECT_EQ(r.code, key::Esc);
  }
}

TEST(KeyDecode, EightBitTerminalsSendLatin1) {
  EXPECT_EQ(Decode("\xe9", false).code, 0x82);  // e acute
  EXPECT_EQ(Decode("\xe9", false).length, 1u);
  EXPECT_EQ(Decode("\x85", false).match, Match::NoMatch);  // a C1 control
  // The same byte in UTF-8 mode starts a three-byte character that never comes.
  EXPECT_EQ(Decode("\xe9", true).match, Match::Partial);
  EXPECT_EQ(DecodeStale("\xe9", true).match, Match::NoMatch);
}

// Random bytes: no crash, every step makes progress or asks for more, a
// stale buffer always resolves, and after any junk a known key still
// decodes as itself (with Alt, where the junk ended in ESC).
TEST(KeyDecode, FuzzedInputIsAlwaysConsumed) {
  std::mt19937 rng(20260606);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 24), pick(0, 9);
  const std::string escapeish = "\033[O;0123456789~ABCDPQRS[u^";
  for (int round = 0; round < 20000; ++round) {
    std::string junk;
    int n = length(rng);
    for (int i = 0; i < n; ++i)
      junk.push_back(static_cast<char>(pick(rng) < 5 ? escapeish[static_cast<size_t>(byte(rng)) % escapeish.size()]
                                                     : byte(rng)));
    bool utf8 = round % 2 == 0;
    std::string stream = junk + "\033[D";
    uint16_t last = 0;
    while (!stream.empty()) {
      Result r = Decode(stream, utf8);
      if (r.match == Match::Partial) r = DecodeStale(stream, utf8);
      ASSERT_NE(r.match, Match::Partial);
      ASSERT_GE(r.length, 1u);
      ASSERT_LE(r.length, stream.size());
      if (r.match == Match::Complete) {
        ASSERT_TRUE((r.code >= 1 && r.code <= 255) || ((r.code & 0xFF) == 0 && r.code != 0)) << r.code;
        last = r.code;
      }
      stream.erase(0, r.length);
    }
    // junk that ends in ESC makes ESC ESC[D: Alt-Left as rxvt sends it
    uint16_t want = !junk.empty() && junk.back() == '\033' ? 0x9B00 : key::Left;
    ASSERT_EQ(last, want) << testing::PrintToString(junk);
  }
}

}  // namespace
