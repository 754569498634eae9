/*
 * Splits the backend's 16-bit key codes into the bytes that programs read. Fetch queues one code
 * from the active backend; KeyPressed and WaitForKey leave it there, and ReadKey takes it. A
 * half-read extended key counts as waiting, ahead of the queue.
 */
#include "console/platform/keyboard.h"

#include <deque>

#include "console/platform/backend.h"

namespace console::platform {

namespace {

struct KeyboardState {
  std::deque<uint16_t> ahead;  // keys taken from the backend, not yet read
  bool scanPending = false;    // the 0 of an extended key was read
  uint8_t pendingScan = 0;
};
KeyboardState keyboard;

bool Fetch(int timeoutMs) {
  uint16_t code = 0;
  if (!ActiveBackend().waitKey(timeoutMs, &code)) return false;
  keyboard.ahead.push_back(code);
  return true;
}

}  // namespace

bool KeyPressed() {
  if (keyboard.scanPending || !keyboard.ahead.empty()) return true;
  return Fetch(0);
}

bool WaitForKey(int timeoutMs) {
  if (keyboard.scanPending || !keyboard.ahead.empty()) return true;
  return Fetch(timeoutMs);
}

uint8_t ReadKey() {
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return keyboard.pendingScan;
  }
  while (keyboard.ahead.empty()) Fetch(-1);
  uint16_t code = keyboard.ahead.front();
  keyboard.ahead.pop_front();
  // F1 (3B00h) is read as 0 now and as 3Bh on the next call.
  if (code < 256) return static_cast<uint8_t>(code);
  keyboard.scanPending = true;
  keyboard.pendingScan = static_cast<uint8_t>(code >> 8);
  return 0;
}

void DiscardKeys() {
  keyboard.scanPending = false;
  keyboard.ahead.clear();
  uint16_t code = 0;
  // Codes the backend still holds go too, until a poll finds none.
  while (ActiveBackend().waitKey(0, &code)) {
  }
}

}  // namespace console::platform
