// What the terminal backend costs on the wire and in time, measured on a
// pseudo-terminal (TERM=xterm-256color, UTF-8):
//   FieldEditBytes   bytes written for typing one character into a field
//   IdleSecondBytes  bytes written in one second of waiting for a key while
//                    another thread changes the clock (row 1, columns
//                    71-78) three times
//   KeyToScreen      time from a key's bytes arriving to the change it
//                    causes having been written to the terminal
//   DialogBytes      bytes written for opening a framed 40x8 dialog over
//                    the screen and closing it again
//   RedrawBytes      bytes written for repainting the whole screen (panels,
//                    frames and text in several colours) after a resize
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/platform/backend.h"
#include "console/platform/screen.h"
#include "console/platform/terminal.h"

namespace {

namespace cp = console::platform;

struct Wire {
  int master = -1, slave = -1;
  bool started = false;
};
Wire wire;

void StartOnce() {
  if (wire.started) return;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&wire.master, &wire.slave, nullptr, nullptr, &ws) != 0) std::abort();
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  cp::terminal::StartOn(wire.slave, wire.slave);
  wire.started = true;
}

// Bytes the terminal received until it has been quiet for quietMs.
size_t Drain(int quietMs) {
  size_t total = 0;
  for (;;) {
    pollfd p{wire.master, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) return total;
    char buf[8192];
    ssize_t n = read(wire.master, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

// The entry line of the logger: a blue field on row 12 with the cursor in it.
void DrawField() {
  for (int c = 0; c < 80; ++c)
    for (int r = 0; r < 25; ++r) cp::CellAt(c, r) = cp::Cell{' ', 0x20};
  for (int c = 10; c < 22; ++c) cp::CellAt(c, 11) = cp::Cell{' ', 0x1F};
  cp::screen.cursorX = 11;
  cp::screen.cursorY = 12;
  cp::Present();
  Drain(20);
}

void FieldEditBytes(benchmark::State& state) {
  StartOnce();
  DrawField();
  size_t bytes = 0, edits = 0;
  int column = 0;
  for (auto _ : state) {
    // type one character at the cursor; the cursor moves on
    cp::CellAt(10 + column, 11) = cp::Cell{static_cast<uint8_t>('A' + column), 0x1F};
    column = (column + 1) % 11;
    cp::screen.cursorX = static_cast<uint8_t>(11 + column);
    if (column == 0) {  // field full: blank it again outside the measurement
      state.PauseTiming();
      for (int c = 10; c < 22; ++c) cp::CellAt(c, 11) = cp::Cell{' ', 0x1F};
      cp::Present();
      Drain(5);
      state.ResumeTiming();
      continue;
    }
    cp::Present();
    bytes += Drain(5);  // the time shown is mostly this wait for quiet
    ++edits;
  }
  state.counters["bytes_per_edit"] = static_cast<double>(bytes) / static_cast<double>(edits);
}
BENCHMARK(FieldEditBytes)->Iterations(110)->Unit(benchmark::kMicrosecond);

void IdleSecondBytes(benchmark::State& state) {
  StartOnce();
  DrawField();
  size_t bytes = 0;
  int second = 0;
  for (auto _ : state) {
    std::thread clock([&] {
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 100 : 333));
        char text[16];
        ++second;
        std::snprintf(text, sizeof text, "12:%02d:%02d", second / 60 % 60, second % 60);
        for (int c = 0; c < 8; ++c) cp::CellAt(70 + c, 0) = cp::Cell{static_cast<uint8_t>(text[c]), 0x1E};
      }
    });
    uint16_t code = 0;
    cp::ActiveBackend().waitKey(1000, &code);  // no key comes
    clock.join();
    bytes += Drain(5);
  }
  state.counters["bytes_per_idle_second"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(IdleSecondBytes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void KeyToScreen(benchmark::State& state) {
  StartOnce();
  DrawField();
  int column = 0;
  for (auto _ : state) {
    char typed = static_cast<char>('A' + column);
    if (write(wire.master, &typed, 1) != 1) std::abort();
    uint16_t code = 0;
    if (!cp::ActiveBackend().waitKey(1000, &code)) std::abort();
    cp::CellAt(10 + column, 11) = cp::Cell{static_cast<uint8_t>(code), 0x1F};
    column = (column + 1) % 11;
    cp::screen.cursorX = static_cast<uint8_t>(11 + column);
    cp::Present();
    // the change has reached the terminal once its bytes can be read
    char buf[512];
    pollfd p{wire.master, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1 || read(wire.master, buf, sizeof buf) <= 0) std::abort();
    state.PauseTiming();
    Drain(2);
    state.ResumeTiming();
  }
}
BENCHMARK(KeyToScreen)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A screen like the logger's: panels in three colours, frames, a text row.
void DrawPanels() {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint8_t attr = r < 8 ? 0x1F : c >= 61 ? 0x30 : 0x2F;
      uint8_t ch = ' ';
      if (r == 8 || (r == 17 && c < 61)) ch = 0xCD;
      if (c == 61 && r > 8) ch = 0xBA;
      if (r > 8 && r < 17 && c > 2 && c < 56 && c % 9 != 0) ch = static_cast<uint8_t>('A' + (r + c) % 26);
      cp::CellAt(c, r) = cp::Cell{ch, attr};
    }
  cp::screen.cursorX = 11;
  cp::screen.cursorY = 19;
  cp::Present();
  Drain(20);
}

void DialogBytes(benchmark::State& state) {
  StartOnce();
  DrawPanels();
  size_t bytes = 0;
  for (auto _ : state) {
    std::array<cp::Cell, 80 * 25> saved = cp::screen.cells;
    for (int r = 6; r < 14; ++r)
      for (int c = 20; c < 60; ++c) {
        bool edge = r == 6 || r == 13 || c == 20 || c == 59;
        cp::CellAt(c, r) = cp::Cell{static_cast<uint8_t>(edge ? 0xB1 : ' '), 0x4E};
      }
    for (int i = 0; i < 16; ++i) cp::CellAt(24 + i, 9) = cp::Cell{static_cast<uint8_t>("Delete this QSO?"[i]), 0x4F};
    cp::Present();
    bytes += Drain(5);
    cp::screen.cells = saved;
    cp::Present();
    bytes += Drain(5);
  }
  state.counters["bytes_per_dialog"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(DialogBytes)->Iterations(20)->Unit(benchmark::kMicrosecond);

void RedrawBytes(benchmark::State& state) {
  StartOnce();
  DrawPanels();
  size_t bytes = 0;
  for (auto _ : state) {
    raise(SIGWINCH);  // same size: the whole picture is sent again
    uint16_t code = 0;
    cp::ActiveBackend().waitKey(0, &code);
    bytes += Drain(5);
  }
  state.counters["bytes_per_redraw"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RedrawBytes)->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
