// A small program for the end-to-end test of the keying lines: with the
// device settings of the current directory it keys COM1, COM2 and LPT1 from
// the real timer thread (dots, PTT on), says "KEYED" on stdout once the
// lines have moved, and then waits to be ended by a signal.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "console/platform/fatal.h"
#include "console/platform/ports.h"
#include "console/platform/settings.h"
#include "console/platform/timer.h"
#include "korvant/data/devicesfile.h"

namespace cp = console::platform;

namespace {

constexpr uint16_t kCom1 = 0x3FC, kCom2 = 0x2FC, kLpt1 = 0x37A;
std::atomic<int> ticks{0};

// Read-modify-write of each register, as the keyer does it: the key
// follows a dot rhythm of 4 ticks, PTT stays on.
void Fast() {
  bool down = (ticks.fetch_add(1) / 4) % 2 == 0;
  for (uint16_t reg : {kCom1, kCom2}) {
    uint8_t v = cp::PortRead(reg);
    v = static_cast<uint8_t>((down ? v | 0x01 : v & ~0x01) | 0x02);
    cp::PortWrite(reg, v);
  }
  uint8_t p = cp::PortRead(kLpt1);
  p = static_cast<uint8_t>((down ? p & ~0x08 : p | 0x08) & ~0x02);
  cp::PortWrite(kLpt1, p);
}

}  // namespace

int main() {
  cp::InstallExitGuards();
  korvant::UseDevicesFile();
  cp::LoadSettings();
  cp::InstallTimer(Fast, nullptr);
  for (int i = 0; i < 1000 && ticks.load() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("%s\n", ticks.load() >= 20 ? "KEYED" : "NO TICKS");
  std::fflush(stdout);
  for (;;) pause();
}
