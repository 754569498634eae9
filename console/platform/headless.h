// The headless backend for tests: keys come from a script, the screen is only
// the cell array, the clock moves only when the test moves it (or a wait
// passes). A test that runs out of keys fails with OutOfKeys, never hangs.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console::platform::headless {

struct OutOfKeys : std::runtime_error {
  OutOfKeys() : std::runtime_error("headless: the key script ran out") {}
};

// Binds the headless backend and resets screen, keys and clock
// (2026-06-06 12:00:00 UTC, correction 0).
void Start();

void PushKey(uint16_t code);  // character, or scan code x 256
void PushKeys(std::initializer_list<uint16_t> codes);
void PushText(std::string_view text);  // each byte a character key
// The keys pushed after a pause are typed only after the program has looked
// for a waiting key and found none: keys for after a FlushKeyboard, or for
// a loop that runs until a key is pressed.
void PushPause();
size_t KeysLeft();

// Row text of the screen (1-based screen row), all 80 characters.
std::string RowText(int row);
// Characters of a 1-based screen row from column x1 to x2 inclusive.
std::string TextAt(int x1, int x2, int row);
uint8_t AttrAt(int column, int row);  // 1-based screen position
// How often the backend was asked to present the screen.
int PresentCount();
// How often it was asked to give the terminal back, and how many port line
// changes (ports.h RecordedLines) had been recorded at the first time: what
// a test of the way out reads to see the lines go free before the restore.
int RestoreCount();
size_t LineEventsAtFirstRestore();

}  // namespace console::platform::headless
