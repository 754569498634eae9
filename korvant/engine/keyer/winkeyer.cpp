/*
 * Drives the keyer over a serial line and works out from its status bytes when a message has been
 * sent. The calls share one link record: sending text notes its sequence number, every read passes
 * through Take, which updates the busy and XOFF flags, and Poll reports the last number found
 * done. Open must succeed before the other calls can reach the keyer; Close resets the whole
 * record, sequence numbers included.
 */
#include "korvant/engine/keyer/winkeyer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "console/platform/keyerlink.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace wk = winkey;

constexpr int kBaud = 1200;
constexpr int kWriteMs = 500;   // a keyer that takes no byte this long is away
constexpr int kOpenMs = 1000;   // the version byte after host open
constexpr size_t kChunk = 8;    // text bytes between looks at Esc and XOFF

struct WinkeyerLink {
  int fd = -1;
  uint32_t lastSeq = 0, doneSeq = 0;
  bool busySeen = false;  // a busy status since the last text
  bool busy = false;
  bool xoff = false;
};
WinkeyerLink link;

std::string Bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

int Write(std::string_view bytes) {
  if (link.fd < 0) return -EBADF;
  return cp::SerialWrite(link.fd, bytes, kWriteMs);
}

void Take(uint8_t b, KeyerReport* report) {
  // The top two bits sort the bytes: 0xC5 is a status with XOFF and busy set, 0x80 to 0xBF is the
  // speed pot and is dropped, and 0x41 is an echoed "A".
  if ((b & 0xC0) == 0xC0) {
    link.xoff = b & wk::kStatusXoff;
    link.busy = b & wk::kStatusBusy;
    if (link.busy) link.busySeen = true;
    // An idle status counts as the end only after a busy one. One that arrives before the keyer
    // has started on message 7 leaves doneSeq alone; busy and then idle sets it to 7.
    if (!link.busy && link.busySeen) link.doneSeq = link.lastSeq;
    if (report && (b & wk::kStatusBreakIn)) report->breakIn = true;
  } else if ((b & 0xC0) != 0x80 && b >= 0x20 && report) {
    report->echo.push_back(static_cast<char>(b));
  }
}

// Reads what the keyer sent meanwhile (waitMs for the first byte).
int Drain(KeyerReport* report, int waitMs) {
  char buffer[64];
  for (;;) {
    int n = cp::SerialRead(link.fd, buffer, sizeof buffer, waitMs);
    if (n <= 0) return n;
    for (int i = 0; i < n; ++i) Take(static_cast<uint8_t>(buffer[i]), report);
    // Only the first read waits; the later ones just empty what has already arrived.
    waitMs = 0;
  }
}

void Close() {
  if (link.fd >= 0) Write(Bytes({wk::kAdmin, wk::kHostClose}));
  cp::SerialClose(link.fd);
  link = WinkeyerLink{};
}

int Open(const std::string& where) {
  Close();
  int fd = cp::SerialOpen(where, kBaud);
  if (fd < 0) return fd;
  // Stored before the first Write, which sends through link.fd, and so that Close can release the
  // port on the failures below.
  link.fd = fd;
  if (int rc = Write(Bytes({wk::kAdmin, wk::kHostOpen})); rc < 0) return Close(), rc;
  char version = 0;
  int n = cp::SerialRead(fd, &version, 1, kOpenMs);
  // A read of 0 bytes is silence, not an error code, so it is turned into a timeout.
  if (n <= 0) return Close(), n < 0 ? n : -ETIMEDOUT;
  int rc = Write(Bytes({wk::kMode, wk::kModePaddleEcho, wk::kPttTiming, wk::kPttLead, wk::kPttTail}));
  return rc < 0 ? (Close(), rc) : 0;
}

int SendText(uint32_t seq, std::string_view text) {
  std::string keyed = WinkeyerText(text);
  link.lastSeq = seq;
  link.busySeen = false;
  for (size_t at = 0; at < keyed.size(); at += kChunk) {
    if (int rc = Drain(nullptr, 0); rc < 0) return rc;
    // A keyer whose buffer is nearly full says so: wait for it.
    for (int waited = 0; link.xoff && waited < 200; ++waited) {
      if (KeyerStopWaiting()) return 0;
      // Each pass waits up to 10 ms for a status that lifts XOFF, so 200 passes hold a chunk back
      // for about two seconds.
      if (int rc = Drain(nullptr, 10); rc < 0) return rc;
    }
    if (KeyerStopWaiting()) return 0;
    if (int rc = Write(std::string_view(keyed).substr(at, kChunk)); rc < 0) return rc;
  }
  return 0;
}

int Stop() {
  // Unsent text is dropped first, so that the clear command does not queue behind it. The
  // abandoned message then counts as done, and the next speed change is sent unbuffered.
  cp::SerialDiscardOutput(link.fd);
  link.doneSeq = link.lastSeq;
  return Write(Bytes({wk::kClear, wk::kBufferedPtt, 0}));
}

int SetSpeed(int wpm) {
  // Clamped before the cast: 300 becomes 99, where a bare cast would wrap it to 44.
  auto v = static_cast<uint8_t>(std::clamp(wpm, 5, 99));
  // Inside a message the change waits its turn in the keyer's buffer.
  if (link.doneSeq != link.lastSeq) return Write(Bytes({wk::kBufferedSpeed, v}));
  return Write(Bytes({wk::kCancelBufferedSpeed, wk::kSpeed, v}));
}

int SetWeight(int percent) { return Write(Bytes({wk::kWeight, static_cast<uint8_t>(std::clamp(percent, 10, 90))})); }

int SetPtt(bool on) { return Write(Bytes({wk::kBufferedPtt, static_cast<uint8_t>(on ? 1 : 0)})); }

int Poll(KeyerReport& report) {
  if (int rc = Drain(&report, 0); rc < 0) return rc;
  report.doneSeq = link.doneSeq;
  return 0;
}

}  // namespace

std::string WinkeyerText(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) continue;
    out.push_back(static_cast<char>(std::toupper(u)));
  }
  return out;
}

const KeyingDevice& WinkeyerDevice() {
  static constexpr KeyingDevice kDevice{
      "WINKEYER", Open, Close, SendText, SendText, Stop, SetSpeed, SetWeight, SetPtt, Poll, kLacksRatio};
  return kDevice;
}

}  // namespace korvant
