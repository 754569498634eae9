// The logger's hot keys by name, as console::ReadKeyCode gives them (a
// character, or the extended key's scan code x 256), and the row shape of
// the key tables: a key, the name the operator reads and what it does.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "console/platform/keyboard.h"

namespace korvant {

namespace hotkey {
using namespace console::platform::key;

inline constexpr uint16_t F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
inline constexpr uint16_t F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
inline constexpr uint16_t ShiftF2 = 0x5500, ShiftF3 = 0x5600, ShiftF4 = 0x5700, ShiftF5 = 0x5800;
inline constexpr uint16_t ShiftF6 = 0x5900, ShiftF7 = 0x5A00, ShiftF8 = 0x5B00, ShiftF9 = 0x5C00;
inline constexpr uint16_t ShiftF10 = 0x5D00;
inline constexpr uint16_t CtrlF2 = 0x5F00, CtrlF3 = 0x6000, CtrlF4 = 0x6100;
inline constexpr uint16_t AltF3 = 0x6A00, AltF4 = 0x6B00, AltF8 = 0x6F00;

inline constexpr uint16_t AltW = 0x1100, AltE = 0x1200, AltR = 0x1300, AltT = 0x1400, AltI = 0x1700;
inline constexpr uint16_t AltP = 0x1900, AltS = 0x1F00, AltD = 0x2000, AltF = 0x2100, AltH = 0x2300;
inline constexpr uint16_t AltK = 0x2500, AltX = 0x2D00, AltC = 0x2E00, AltB = 0x3000, AltN = 0x3100;
inline constexpr uint16_t AltM = 0x3200;
inline constexpr uint16_t Alt1 = 0x7800, Alt2 = 0x7900, Alt3 = 0x7A00, Alt4 = 0x7B00;
inline constexpr uint16_t Alt5 = 0x7C00, Alt6 = 0x7D00, Alt7 = 0x7E00, Alt8 = 0x7F00, Alt0 = 0x8100;

inline constexpr uint16_t CtrlB = 2, CtrlD = 4, CtrlL = 12, CtrlN = 14, CtrlS = 19, CtrlX = 24;
inline constexpr uint16_t Space = ' ';
}  // namespace hotkey

// What a key table says of a key to the operator (the help pages and the
// manual list the keys from these).
struct KeyText {
  std::string_view name;         // "Alt-F3", "Ctrl-B", "F1", "+"
  std::string_view description;  // the help page's wording where it lists the key
};

// One row of a key table. `Context` is what the table's window hands its
// actions; `arg` tells the rows of one action apart (the buffer of F1..F10,
// the band of Alt-1..8), so that no action decodes the key code.
template <typename Context, typename Result>
struct KeyRow {
  uint16_t code;
  KeyText text;
  Result (*action)(Context&, int arg);
  int arg = 0;
};

// The row of `code` in a table, or null.
template <typename Row>
constexpr const Row* FindKey(std::span<const Row> table, uint16_t code) {
  for (const Row& row : table)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace korvant
