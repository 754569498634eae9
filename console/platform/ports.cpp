#include "console/platform/ports.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "console/platform/fatal.h"
#include "console/platform/settings.h"
#include "console/platform/timer.h"

namespace console {

namespace {

struct VectorTable {
  std::array<std::atomic<InterruptHandler>, 256> entries{};  // null = empty (0000:0000)
};
VectorTable vectors;

bool SerialPresent(int n) {
  platform::LoadSettings();
  return n >= 1 && n <= platform::kMaxSerialPorts &&
         platform::settings.serial[n - 1].kind != platform::DeviceKind::Absent;
}

bool ParallelPresent(int n) {
  platform::LoadSettings();
  if (n < 1 || n > platform::kMaxParallelPorts) return false;
  if (platform::settings.parallel[n - 1].kind != platform::DeviceKind::Absent) return true;
  return n <= platform::kMaxPrinters && platform::settings.printer[n - 1].kind != platform::DeviceKind::Absent;
}

}  // namespace

int SerialPortCount() {
  for (int n = platform::kMaxSerialPorts; n >= 1; --n)
    if (SerialPresent(n)) return n;
  return 0;
}

uint16_t SerialPortBase(int n) { return SerialPresent(n) ? kSerialBase[n - 1] : 0; }

int PrinterPortCount() {
  for (int n = platform::kMaxParallelPorts; n >= 1; --n)
    if (ParallelPresent(n)) return n;
  return 0;
}

uint16_t PrinterPortBase(int n) { return ParallelPresent(n) ? kParallelBase[n - 1] : 0; }

InterruptHandler GetInterruptVector(uint8_t number) { return vectors.entries[number].load(); }
void SetInterruptVector(uint8_t number, InterruptHandler handler) { vectors.entries[number].store(handler); }

bool CallInterruptVector(uint8_t number) {
  InterruptHandler h = vectors.entries[number].load();
  if (!h) return false;
  h();
  return true;
}

uint8_t FindFreeInterruptVector() {
  for (int v = 255; v >= 90; --v)
    if (!vectors.entries[v].load()) return static_cast<uint8_t>(v);
  return 253;
}

void ClearInterruptVectors() {
  for (auto& e : vectors.entries) e.store(nullptr);
}

}  // namespace console

namespace console::platform {

void ResetPortDevices();

namespace {

constexpr uint8_t kDtrBit = 0x01, kRtsBit = 0x02;          // modem-control register
constexpr uint8_t kParallelIdle = 0x01 | 0x02 | 0x08;       // key and PTT lines set free
constexpr int kPortCount = kMaxSerialPorts + kMaxParallelPorts;  // COM1-4, LPT1-4

enum : int { kUnopened = 0, kOpen = 1, kFailed = 2 };

struct PortLine;

// How a port's register reaches the outside. `release` runs in signal
// handlers: system calls and plain stores only.
struct LineOps {
  bool (*open)(PortLine& p, std::string* why);
  void (*write)(PortLine& p, uint8_t oldValue, uint8_t newValue, int64_t dueNs, int64_t gridNs);
  void (*release)(PortLine& p);
  void (*close)(PortLine& p);
};

struct PortLine {
  const char* name = "";
  bool serial = true;
  uint16_t address = 0;            // the register: serial base + 4, parallel base + 2
  const LineOps* ops = nullptr;    // null: absent
  std::string path;                // device or trace file
  bool swap = false;               // serial: key on RTS, PTT on DTR
  std::atomic<int> status{kUnopened};
  std::atomic<int> fd{-1};
  std::atomic<uint8_t> value{0};   // the register as last written
};

struct RecordedLine {
  uint8_t port;
  uint8_t value;
  bool release;
  uint64_t tick;
  int64_t ns;
  int64_t dueNs;
};

// The events live in a fixed array so that a release from a signal handler
// can record without allocating. It is allocated when a port is first bound
// to the recording backend and kept for the run: a program that records
// nothing does not carry it.
constexpr size_t kMaxRecorded = 1 << 16;

struct PortsState {
  std::array<PortLine, kPortCount> lines;
  std::mutex openLock;                 // lazy opening from the main loop and the tick thread
  std::atomic<bool> frozen{false};     // set by ReleaseAllLines: no more writes
  std::atomic<bool> paused{false};     // frozen by PauseLines, until ResumeLines
  std::atomic<int> writesInFlight{0};  // writes between the frozen check and their system call
  std::once_flag hookOnce;
  std::atomic<RecordedLine*> recorded{nullptr};  // kMaxRecorded entries
  std::atomic<size_t> recordedCount{0};
};
PortsState ports;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

bool KeyActive(const PortLine& p, uint8_t v) { return p.serial ? (v & kDtrBit) != 0 : (v & 0x08) == 0; }
bool PttActive(const PortLine& p, uint8_t v) { return p.serial ? (v & kRtsBit) != 0 : (v & 0x02) == 0; }

// Serial: the TIOCM bits the register value raises, after the swap.
int ModemLines(const PortLine& p, uint8_t v) {
  bool key = v & kDtrBit, ptt = v & kRtsBit;
  bool dtr = p.swap ? ptt : key;
  bool rts = p.swap ? key : ptt;
  return (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
}

// --- real devices

// A second korvant in the contest's directory starts with the stored
// keying port: it must neither drop nor drive the lines of the transmitter
// the first one keys. The lock lasts as long as the descriptor.
bool HoldAlone(int fd, std::string* why) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  *why = errno == EWOULDBLOCK ? "in use by another program" : strerror(errno);
  close(fd);
  return false;
}

bool OpenSerial(PortLine& p, std::string* why) {
  int fd = open(p.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  if (!HoldAlone(fd, why)) return false;
  // The kernel raised DTR and RTS on open: drop them before anything else.
  int both = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIC, &both) != 0) {
    *why = std::string("no modem-control lines (") + strerror(errno) + ")";
    close(fd);
    return false;
  }
  // A process killed outright (SIGKILL) runs no guard of ours; with HUPCL
  // the kernel's last close drops DTR and RTS, so the rig is not left keyed.
  termios tio{};
  if (tcgetattr(fd, &tio) == 0 && !(tio.c_cflag & HUPCL)) {
    tio.c_cflag |= HUPCL;
    tcsetattr(fd, TCSANOW, &tio);
  }
  p.fd.store(fd);
  p.value.store(0);
  return true;
}

void WriteSerial(PortLine& p, uint8_t oldValue, uint8_t newValue, int64_t, int64_t) {
  int before = ModemLines(p, oldValue), after = ModemLines(p, newValue);
  int up = after & ~before, down = before & ~after;
  int fd = p.fd.load();
  if (down) ioctl(fd, TIOCMBIC, &down);
  if (up) ioctl(fd, TIOCMBIS, &up);
}

void ReleaseSerial(PortLine& p) {
  int both = TIOCM_DTR | TIOCM_RTS;
  ioctl(p.fd.load(), TIOCMBIC, &both);
}

void CloseFd(PortLine& p) {
  int fd = p.fd.exchange(-1);
  if (fd >= 0) close(fd);
}

bool OpenParallel(PortLine& p, std::string* why) {
  int fd = open(p.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  // Before the claim, which would wait for the other one to let go.
  if (!HoldAlone(fd, why)) return false;
  unsigned char control = 0;
  if (ioctl(fd, PPCLAIM) != 0 || ioctl(fd, PPRCONTROL, &control) != 0) {
    *why = std::string("cannot claim the port (") + strerror(errno) + ")";
    close(fd);
    return false;
  }
  control |= kParallelIdle;
  ioctl(fd, PPWCONTROL, &control);
  p.fd.store(fd);
  p.value.store(control);
  return true;
}

void WriteParallel(PortLine& p, uint8_t, uint8_t newValue, int64_t, int64_t) {
  unsigned char v = newValue;
  ioctl(p.fd.load(), PPWCONTROL, &v);
}

void ReleaseParallel(PortLine& p) {
  unsigned char v = static_cast<unsigned char>(p.value.load() | kParallelIdle);
  ioctl(p.fd.load(), PPWCONTROL, &v);
}

void CloseParallel(PortLine& p) {
  int fd = p.fd.exchange(-1);
  if (fd < 0) return;
  unsigned char v = static_cast<unsigned char>(p.value.load() | kParallelIdle);
  ioctl(fd, PPWCONTROL, &v);  // key-up before the port is let go
  ioctl(fd, PPRELEASE);
  close(fd);
}

// --- trace file: one line per change, formatted by hand because the
// release line is written from signal handlers.

char* PutUnsigned(char* out, uint64_t v, int minDigits = 1) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v || n < minDigits);
  while (n) *out++ = digits[--n];
  return out;
}

// Milliseconds with three decimals.
char* PutMs(char* out, int64_t ns) {
  out = PutUnsigned(out, static_cast<uint64_t>(ns / 1000000));
  *out++ = '.';
  return PutUnsigned(out, static_cast<uint64_t>(ns / 1000 % 1000), 3);
}

char* PutText(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

void WriteTraceLine(const PortLine& p, uint8_t v, const char* note, int64_t dueNs = 0, int64_t gridNs = 0) {
  char line[160];
  char* o = line;
  o = PutMs(o, MonotonicNs());
  *o++ = ' ';
  // When the change was due, if that was earlier: a busy machine can hold
  // up the thread that writes, and a test then still sees the keyer's grid.
  if (dueNs > 0) {
    o = PutText(o, "due=");
    o = PutMs(o, dueNs);
    *o++ = ' ';
  }
  // And where it stood on the message's own grid, before late ticks or a
  // late writer moved the rest of the grid later: what the keyed text is
  // read from.
  if (gridNs > 0) {
    o = PutText(o, "grid=");
    o = PutMs(o, gridNs);
    *o++ = ' ';
  }
  o = PutText(o, p.name);
  o = PutText(o, " reg=");
  const char* hex = "0123456789ABCDEF";
  *o++ = hex[v >> 4];
  *o++ = hex[v & 15];
  o = PutText(o, KeyActive(p, v) ? " key=1" : " key=0");
  o = PutText(o, PttActive(p, v) ? " ptt=1" : " ptt=0");
  if (p.serial) {
    int lines = ModemLines(p, v);
    o = PutText(o, lines & TIOCM_DTR ? " dtr=1" : " dtr=0");
    o = PutText(o, lines & TIOCM_RTS ? " rts=1" : " rts=0");
  }
  if (*note) {
    *o++ = ' ';
    o = PutText(o, note);
  }
  *o++ = '\n';
  ssize_t ignored = write(p.fd.load(), line, static_cast<size_t>(o - line));
  (void)ignored;
}

bool OpenTrace(PortLine& p, std::string* why) {
  int fd = open(p.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  p.fd.store(fd);
  uint8_t idle = p.serial ? 0 : static_cast<uint8_t>(0x04 | kParallelIdle);
  p.value.store(idle);
  WriteTraceLine(p, idle, "open");
  return true;
}

void WriteTrace(PortLine& p, uint8_t, uint8_t newValue, int64_t dueNs, int64_t gridNs) {
  WriteTraceLine(p, newValue, "", dueNs, gridNs);
}

void ReleaseTrace(PortLine& p) {
  uint8_t v = p.value.load();
  v = p.serial ? static_cast<uint8_t>(v & ~(kDtrBit | kRtsBit)) : static_cast<uint8_t>(v | kParallelIdle);
  WriteTraceLine(p, v, "release");
}

// --- recording, for tests

void Record(PortLine& p, uint8_t v, bool release, int64_t dueNs = 0) {
  RecordedLine* recorded = ports.recorded.load(std::memory_order_acquire);
  size_t i = ports.recordedCount.fetch_add(1);
  if (!recorded || i >= kMaxRecorded) return;
  int64_t pumped = PumpedTickNs();  // a test's own clock
  recorded[i] = RecordedLine{static_cast<uint8_t>(&p - ports.lines.data()), v, release, TimerTicks(),
                             pumped != 0 ? pumped : MonotonicNs(), dueNs};
}

bool OpenRecord(PortLine& p, std::string*) {
  p.value.store(p.serial ? 0 : static_cast<uint8_t>(0x04 | kParallelIdle));
  return true;
}

void WriteRecord(PortLine& p, uint8_t, uint8_t newValue, int64_t dueNs, int64_t) { Record(p, newValue, false, dueNs); }

void ReleaseRecord(PortLine& p) {
  uint8_t v = p.value.load();
  Record(p, p.serial ? static_cast<uint8_t>(v & ~(kDtrBit | kRtsBit)) : static_cast<uint8_t>(v | kParallelIdle),
         true);
}

void CloseNothing(PortLine&) {}

constexpr LineOps kSerialOps{OpenSerial, WriteSerial, ReleaseSerial, CloseFd};
constexpr LineOps kParallelOps{OpenParallel, WriteParallel, ReleaseParallel, CloseParallel};
constexpr LineOps kTraceOps{OpenTrace, WriteTrace, ReleaseTrace, CloseFd};
constexpr LineOps kRecordOps{OpenRecord, WriteRecord, ReleaseRecord, CloseNothing};

constexpr std::array<const char*, kPortCount> kPortNames{"COM1", "COM2", "COM3", "COM4",
                                                         "LPT1", "LPT2", "LPT3", "LPT4"};

const LineOps* OpsFor(const PortSetting& s, bool serial) {
  switch (s.kind) {
    case DeviceKind::Device:
      return serial ? &kSerialOps : &kParallelOps;
    case DeviceKind::Trace:
      return &kTraceOps;
    case DeviceKind::Record:
      return &kRecordOps;
    default:
      return nullptr;
  }
}

// Fills the port table from the settings in effect (after LoadSettings).
void BindLines() {
  for (int i = 0; i < kPortCount; ++i) {
    PortLine& p = ports.lines[i];
    p.serial = i < kMaxSerialPorts;
    const PortSetting& s = p.serial ? settings.serial[i] : settings.parallel[i - kMaxSerialPorts];
    p.name = kPortNames[i];
    p.address = p.serial ? static_cast<uint16_t>(kSerialBase[i] + 4)
                         : static_cast<uint16_t>(kParallelBase[i - kMaxSerialPorts] + 2);
    p.ops = OpsFor(s, p.serial);
    p.path = s.path;
    p.swap = p.serial && s.swapKeyPtt;
    p.status.store(kUnopened);
    p.value.store(0);
    // Before the first write can reach the port: the caller holds the open
    // lock, so only one thread allocates.
    if (p.ops == &kRecordOps && !ports.recorded.load())
      ports.recorded.store(new RecordedLine[kMaxRecorded], std::memory_order_release);
  }
}

struct BindState {
  std::atomic<bool> bound{false};  // the table follows the settings in effect
};
BindState bind;

PortLine* LineAt(uint16_t address) {
  LoadSettings();
  if (!bind.bound.load(std::memory_order_acquire)) {
    std::lock_guard guard(ports.openLock);
    if (!bind.bound.load()) {
      BindLines();
      bind.bound.store(true, std::memory_order_release);
    }
  }
  for (auto& p : ports.lines)
    if (p.address == address) return p.ops ? &p : nullptr;
  return nullptr;
}

// Opens the port on its first use; false when it is absent.
bool EnsureOpen(PortLine& p) {
  int s = p.status.load();
  if (s == kOpen) return true;
  if (s == kFailed) return false;
  std::string why;
  {
    std::lock_guard guard(ports.openLock);
    if (p.status.load() != kUnopened) return p.status.load() == kOpen;
    std::call_once(ports.hookOnce, [] {
      AddReleaseHook(ReleaseAllLines);
      // The guards set up the signal stack of the calling thread: only the
      // main thread may install them (a program with a terminal has done so
      // before any tick).
      if (gettid() == getpid()) InstallExitGuards();
    });
    bool ok = p.ops->open(p, &why);
    p.status.store(ok ? kOpen : kFailed);
    if (ok) return true;
  }
  ReportDeviceProblem(std::string(p.name) + ": " + p.path + ": " + why + "; the port is not used");
  return false;
}

}  // namespace

uint8_t PortRead(uint16_t address) {
  PortLine* p = LineAt(address);
  if (!p || !EnsureOpen(*p)) return 0;
  return p->value.load();
}

void PortWrite(uint16_t address, uint8_t value, int64_t dueNs, int64_t gridNs) {
  PortLine* p = LineAt(address);
  if (!p || !EnsureOpen(*p)) return;
  ports.writesInFlight.fetch_add(1);
  if (!ports.frozen.load()) {
    uint8_t old = p->value.exchange(value);
    if (old != value) p->ops->write(*p, old, value, dueNs, gridNs);
  }
  ports.writesInFlight.fetch_sub(1);
}

void ReleaseAllLines() {
  // An exit while stopped: released already, and frozen for good.
  ports.paused.store(false);
  // Several exit paths may run the hooks in turn (Fatal, then atexit).
  if (ports.frozen.exchange(true)) return;
  // A write that passed the frozen check before we set it finishes first,
  // so that its key-down cannot land after our key-up. Bounded: the signal
  // may have come in on the very thread that is writing.
  int64_t deadline = MonotonicNs() + 20000000;
  while (ports.writesInFlight.load() > 0 && MonotonicNs() < deadline) {
  }
  for (auto& p : ports.lines)
    if (p.ops && p.status.load() == kOpen) p.ops->release(p);
}

void PauseLines() {
  if (ports.frozen.exchange(true)) return;
  ports.paused.store(true);
  int64_t deadline = MonotonicNs() + 20000000;
  while (ports.writesInFlight.load() > 0 && MonotonicNs() < deadline) {
  }
  for (auto& p : ports.lines) {
    if (!p.ops || p.status.load() != kOpen) continue;
    p.ops->release(p);
    // What the lines are now: the keyer's next change is written against it.
    uint8_t v = p.value.load();
    p.value.store(p.serial ? static_cast<uint8_t>(v & ~(kDtrBit | kRtsBit)) : static_cast<uint8_t>(v | kParallelIdle));
  }
}

void ResumeLines() {
  if (ports.paused.exchange(false)) ports.frozen.store(false);
}

// Releases and closes every opened port and rebinds from the settings; used
// when the settings change.
void ResetPortDevices() {
  std::lock_guard guard(ports.openLock);
  for (auto& p : ports.lines) {
    if (p.ops && p.status.load() == kOpen) {
      if (!ports.frozen.load()) p.ops->release(p);
      p.ops->close(p);
    }
    p.status.store(kUnopened);
  }
  ports.paused.store(false);
  ports.frozen.store(false);
  bind.bound.store(false);
}

std::vector<LineEvent> RecordedLines() {
  std::vector<LineEvent> out;
  const RecordedLine* recorded = ports.recorded.load(std::memory_order_acquire);
  size_t n = recorded ? std::min(ports.recordedCount.load(), kMaxRecorded) : 0;
  for (size_t i = 0; i < n; ++i) {
    const RecordedLine& r = recorded[i];
    const PortLine& p = ports.lines[r.port];
    LineEvent e;
    e.port = p.name;
    e.tick = r.tick;
    e.ms = static_cast<double>(r.ns) / 1e6;
    e.dueMs = static_cast<double>(r.dueNs) / 1e6;
    e.value = r.value;
    if (p.serial) {
      int lines = ModemLines(p, r.value);
      e.dtr = lines & TIOCM_DTR;
      e.rts = lines & TIOCM_RTS;
    }
    e.key = KeyActive(p, r.value);
    e.ptt = PttActive(p, r.value);
    e.release = r.release;
    out.push_back(e);
  }
  return out;
}

size_t RecordedLineCount() { return std::min(ports.recordedCount.load(), kMaxRecorded); }

void ClearRecordedLines() { ports.recordedCount.store(0); }

}  // namespace console::platform
