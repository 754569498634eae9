// The seam between the console and what shows it: a record of function slots
// filled once at start-up by the terminal backend or the headless backend
// and read-only afterwards.
#pragma once
#include <cstdint>

namespace console::platform {

struct Backend {
  const char* name;  // for messages and tests; nothing decides by it
  // Makes the display show the cells, cursor position and cursor shape.
  void (*present)();
  // Waits up to timeoutMs (-1: for ever) for one key and stores its key code
  // (character 1-255, or 256 x the PC scan code). False when time ran out.
  bool (*waitKey)(int timeoutMs, uint16_t* code);
  // Gives the terminal back as it was. Must be async-signal-safe and safe to
  // call more than once.
  void (*restore)();
  // Time and devices are driven by the test script: the timer ticks and the
  // radio polls only when a test pumps them, never on threads of their own.
  bool scripted = false;
  // Nothing shows the screen yet: a device message goes to standard error
  // instead of waiting for a box nobody will draw.
  bool unbound = false;
};

void BindBackend(const Backend* backend);
const Backend& ActiveBackend();

// Starts the terminal backend on the controlling terminal (fatal when there
// is none) and binds it; registers the exit guards.
void StartTerminal();
// Restores the terminal now; the backend stays bound but inert.
void StopTerminal();

}  // namespace console::platform
