/*
 * Plays a key script into the keyboard layer and counts what the program asks of the terminal.
 * Start binds the function table and clears the one shared state; after that the pushes add to the
 * back of its queue and WaitKey takes from the front. A timed wait never sleeps: when it ends
 * without a key, the clock moves on by the whole timeout.
 */
#include "console/platform/headless.h"

#include <deque>

#include "console/platform/backend.h"
#include "console/platform/clock.h"
#include "console/platform/keyboard.h"
#include "console/platform/ports.h"
#include "console/platform/screen.h"

namespace console::platform::headless {

namespace {

// A test that polls for keys for ever without pushing any would hang; this
// many empty polls in a row count as running out of keys.
constexpr int kMaxIdlePolls = 200000;
// In the script, a pause; 0 is no key code.
constexpr uint16_t kPause = 0;

struct HeadlessState {
  std::deque<uint16_t> keys;
  int presents = 0;
  int idlePolls = 0;
  int restores = 0;
  size_t linesAtFirstRestore = 0;
};
HeadlessState state;

void Present() { ++state.presents; }

bool WaitKey(int timeoutMs, uint16_t* code) {
  // With a, pause, b queued, three waits of 0 give a, false and b. A negative timeout has no way
  // to say "no key", so it drops the pauses and goes on to the next key.
  while (!state.keys.empty() && state.keys.front() == kPause) {
    state.keys.pop_front();
    if (timeoutMs >= 0) {
      AdvanceClockMs(static_cast<uint64_t>(timeoutMs));
      return false;
    }
  }
  if (state.keys.empty()) {
    if (timeoutMs < 0 || ++state.idlePolls > kMaxIdlePolls) throw OutOfKeys();
    AdvanceClockMs(static_cast<uint64_t>(timeoutMs));
    return false;
  }
  state.idlePolls = 0;
  *code = state.keys.front();
  state.keys.pop_front();
  return true;
}

void Restore() {
  if (state.restores++ == 0) state.linesAtFirstRestore = RecordedLineCount();
}

constexpr Backend kHeadless{"headless", Present, WaitKey, Restore, true};

}  // namespace

void Start() {
  state = HeadlessState{};
  BindBackend(&kHeadless);
  // Polls the active backend until no key comes, so the new backend is bound and its queue emptied
  // first.
  DiscardKeys();
  ResetScreen();
  SetClockCorrectionMs(0);
  SetFakeSystemTime(DateTime{2026, 6, 6, 12, 0, 0, 0});
}

void PushKey(uint16_t code) { state.keys.push_back(code); }
void PushKeys(std::initializer_list<uint16_t> codes) {
  for (uint16_t c : codes) state.keys.push_back(c);
}
void PushText(std::string_view text) {
  // Through uint8_t, or a signed char of E9h would become FFE9h.
  for (char c : text) state.keys.push_back(static_cast<uint8_t>(c));
}
void PushPause() { state.keys.push_back(kPause); }
size_t KeysLeft() { return state.keys.size(); }

std::string TextAt(int x1, int x2, int row) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s.push_back(static_cast<char>(CellAt(x - 1, row - 1).ch));
  return s;
}
std::string RowText(int row) { return TextAt(1, kColumns, row); }
uint8_t AttrAt(int column, int row) { return CellAt(column - 1, row - 1).attr; }
int PresentCount() { return state.presents; }
int RestoreCount() { return state.restores; }
size_t LineEventsAtFirstRestore() { return state.linesAtFirstRestore; }

}  // namespace console::platform::headless
