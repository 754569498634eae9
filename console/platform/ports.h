// The PC's serial and parallel ports as the programs see them: the counts
// and base addresses of the BIOS tables (answered from the device settings,
// at the conventional addresses, so that a keying port stored as an address
// keeps its meaning), the interrupt vector table, and the two registers the
// keyer drives:
//   serial modem-control register, base + 4: bit 0 DTR, bit 1 RTS (set =
//     active), mapped to TIOCMBIS/TIOCMBIC; with COMn.SWAP the two lines trade
//     places;
//   parallel control register, base + 2: bits 0, 1, 3 (cleared = active at
//     the pins), written whole through ppdev.
// A device is opened on the first access to its register and kept open for
// the run; a serial device's DTR and RTS are cleared at once, a parallel
// port's bits 0, 1 and 3 are set. A device that cannot be opened is reported
// once and the port then reads 0 and ignores writes. On every exit path the
// key and PTT lines of every opened port are released (fatal.h hooks).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace console {

// Conventional base addresses; index 0 = COM1 / LPT1.
inline constexpr uint16_t kSerialBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr uint16_t kParallelBase[4] = {0x378, 0x278, 0x3BC, 0x2BC};

// The number of the highest configured COM port (0-4); a gap below it
// answers 0 as its base.
int SerialPortCount();
// Base address of COMn (1-4), 0 if absent or n out of range.
uint16_t SerialPortBase(int n);
// The number of the highest LPT port (0-4) that has a parallel port or (for
// LPT1, LPT2) a printer.
int PrinterPortCount();
// Base address of LPTn (1-4), 0 if absent or n out of range.
uint16_t PrinterPortBase(int n);

// The platform's own vector table: 256 entries, empty (null) unless a
// program set them. A set vector is called with CallInterruptVector.
using InterruptHandler = void (*)();
InterruptHandler GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptHandler handler);
// Calls the handler if the vector is set; false if it is empty.
bool CallInterruptVector(uint8_t number);
// The first empty vector from 255 down to 90; 253 when all are in use.
uint8_t FindFreeInterruptVector();
// Empties the whole table (tests).
void ClearInterruptVectors();

}  // namespace console

namespace console::platform {

// Register access by I/O address. An address that is no serial base + 4 or
// parallel base + 2 of a configured port reads 0; writes to it are ignored.
uint8_t PortRead(uint16_t address);
// dueNs: the monotonic time (ns) the change was due, when a queue or a late
// tick put it off; 0 for now. gridNs: the same on the grid as it was before
// late ticks or a late writer moved it (TickGridOffsetNs). Only a trace
// shows them.
void PortWrite(uint16_t address, uint8_t value, int64_t dueNs = 0, int64_t gridNs = 0);

// Lines set free on every opened port (serial: DTR and RTS low; parallel:
// bits 0, 1 and 3 set). Async-signal-safe; after it every write is ignored,
// so that a tick racing the exit cannot key the transmitter again.
void ReleaseAllLines();
// A stop (SIGTSTP): the lines are released as above and writes ignored
// until ResumeLines, after which the next write drives the lines from the
// released state. Async-signal-safe; nothing after an exit's release.
void PauseLines();
void ResumeLines();

// Recording backend (settings kind Record): every change of a port's
// register, in order.
struct LineEvent {
  std::string port;   // "COM1" .. "LPT4"
  uint64_t tick = 0;  // fast ticks the timer had run (timer.h TimerTicks)
  double ms = 0;      // monotonic milliseconds
  double dueMs = 0;   // when its tick was due; 0 when written at once
  uint8_t value = 0;  // the register as written
  bool dtr = false, rts = false;  // serial: the physical lines (after swap)
  bool key = false, ptt = false;  // transmitter keyed, PTT on
  bool release = false;           // written by ReleaseAllLines
};
std::vector<LineEvent> RecordedLines();
// How many RecordedLines holds; async-signal-safe.
size_t RecordedLineCount();
void ClearRecordedLines();

}  // namespace console::platform
