// A small program for the end-to-end test of the terminal backend: it draws
// frames, colours and all 256 characters, and shows the code of every key
// it gets. Ctrl-X ends it. Options:
//   --clock          a thread posts a counter for row 1, columns 71-78, as
//                    the logger's timer thread posts its clock
//   --orderly FILE   SIGHUP/SIGTERM end it through an orderly-end hook that
//                    writes FILE
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/screen.h"

namespace cp = console::platform;

namespace {

const char* orderlyFile = nullptr;
std::atomic<bool> quit{false};

void Put(int column, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    cp::CellAt(column - 1 + static_cast<int>(i), row - 1) = cp::Cell{static_cast<uint8_t>(text[i]), attr};
}

void Frame(int x1, int y1, int x2, int y2, const uint8_t (&c)[6], uint8_t attr) {
  for (int x = x1 + 1; x < x2; ++x) {
    cp::CellAt(x - 1, y1 - 1) = {c[1], attr};
    cp::CellAt(x - 1, y2 - 1) = {c[1], attr};
  }
  for (int y = y1 + 1; y < y2; ++y) {
    cp::CellAt(x1 - 1, y - 1) = {c[2], attr};
    cp::CellAt(x2 - 1, y - 1) = {c[2], attr};
  }
  cp::CellAt(x1 - 1, y1 - 1) = {c[0], attr};
  cp::CellAt(x2 - 1, y1 - 1) = {c[3], attr};
  cp::CellAt(x1 - 1, y2 - 1) = {c[4], attr};
  cp::CellAt(x2 - 1, y2 - 1) = {c[5], attr};
}

void OrderlyEnd() {
  if (FILE* f = std::fopen(orderlyFile, "w")) {
    std::fputs("orderly end\n", f);
    std::fclose(f);
  }
  cp::StopTerminal();
  std::exit(0);
}

void Clock() {
  for (unsigned n = 0; !quit; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "T%07u", n);
    cp::PostCellText(71, 1, text);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool clock = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--clock") == 0) clock = true;
    if (std::strcmp(argv[i], "--orderly") == 0 && i + 1 < argc) orderlyFile = argv[++i];
  }
  if (orderlyFile) cp::SetOrderlyEndHook(OrderlyEnd);
  cp::StartTerminal();
  Put(1, 1, "TERM PROBE", 0x07);
  const uint8_t single[6] = {0xDA, 0xC4, 0xB3, 0xBF, 0xC0, 0xD9};
  const uint8_t dbl[6] = {0xC9, 0xCD, 0xBA, 0xBB, 0xC8, 0xBC};
  Frame(2, 3, 20, 6, single, 0x1F);
  Put(4, 4, "SINGLE", 0x1F);
  Frame(24, 3, 42, 6, dbl, 0x4E);
  Put(26, 4, "DOUBLE", 0x4F);
  Put(46, 4, "RED", 0x4F);
  Put(50, 4, "GRN", 0x2A);
  Put(54, 4, "BLU", 0x1E);
  Put(58, 4, "BLINK", 0x8F);
  Put(64, 4, "GREY", 0x70);
  for (int code = 0; code < 256; ++code)
    cp::CellAt(8 + code % 64, 15 + code / 64) = cp::Cell{static_cast<uint8_t>(code), 0x07};
  Put(1, 8, "KEYS:", 0x07);
  Put(1, 25, "READY", 0x07);
  std::thread ticker;
  if (clock) {
    Put(71, 1, std::string(8, ' '), 0x1E);
    ticker = std::thread(Clock);
  }
  std::string keys;
  for (;;) {
    uint16_t code = 0;
    if (!cp::ActiveBackend().waitKey(-1, &code)) continue;
    if (code == 24) break;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", code);
    keys += hex;
    if (keys.size() > 75) keys.erase(0, keys.size() - 75);
    Put(1, 9, std::string(80, ' '), 0x07);
    Put(1, 9, keys, 0x07);
  }
  quit = true;
  if (ticker.joinable()) ticker.join();
  cp::StopTerminal();
  return 0;
}
