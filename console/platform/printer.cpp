#include "console/platform/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "console/platform/settings.h"

extern char** environ;

namespace console::platform {

void ResetPrinterDevices();

namespace {

// What the PC's service answers for a printer that is not there: time-out
// and I/O error, not selected, busy.
constexpr uint8_t kAbsent = kPrinterTimeout | kPrinterError;
constexpr int kWriteTimeoutMs = 30000;  // a printer that takes no byte for this long has timed out

struct PrinterLine {
  bool bound = false;
  DeviceKind kind = DeviceKind::Absent;
  std::string path;
  bool usb = false;           // /dev/usb/lp*: USB port status, no busy bit
  bool reported = false;      // a problem with it was reported
  int fd = -1;                // device: open for the run (lp allows one opener)
  std::string cupsPending;    // bytes printed by number, sent with the next job
  std::string recorded;       // Record kind
  uint8_t recordedStatus = kPrinterReady;
};

struct Handle {
  bool used = false;
  int printer = 0;
  int fd = -1;        // file kind: its own descriptor
  std::string job;    // cups kind: the bytes of the job
};

struct PrinterState {
  std::recursive_mutex lock;
  std::array<PrinterLine, kMaxPrinters> lines;
  std::array<Handle, 8> handles;
};
PrinterState printers;

void Report(PrinterLine& p, int printer, const std::string& why) {
  if (p.reported) return;
  p.reported = true;
  ReportDeviceProblem("printer LPT" + std::to_string(printer + 1) + ": " + p.path + ": " + why);
}

PrinterLine* Line(int printer) {
  if (printer < 0 || printer >= kMaxPrinters) return nullptr;
  PrinterLine& p = printers.lines[printer];
  if (!p.bound) {
    LoadSettings();
    p.bound = true;
    p.kind = settings.printer[printer].kind;
    p.path = settings.printer[printer].path;
    // A path that is no device is a file the output is appended to.
    struct stat st {};
    if (p.kind == DeviceKind::Device && stat(p.path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
      p.kind = DeviceKind::File;
    p.usb = p.path.rfind("/dev/usb/", 0) == 0;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(FlushPrinters); });
  }
  return &p;
}

bool EnsureDevice(PrinterLine& p, int printer) {
  if (p.fd >= 0) return true;
  // O_NONBLOCK: the lp driver would otherwise refuse the open of a printer
  // that is off line or out of paper, and the status would not be readable.
  p.fd = open(p.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (p.fd < 0) Report(p, printer, strerror(errno));
  return p.fd >= 0;
}

// Writes all bytes to a non-blocking descriptor, waiting while the device is busy.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd pfd{fd, POLLOUT, 0};
    int ready = poll(&pfd, 1, kWriteTimeoutMs);
    if (ready == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (ready < 0 && errno != EINTR) return false;
  }
  return true;
}

uint8_t DeviceStatus(PrinterLine& p, int printer) {
  if (!EnsureDevice(p, printer)) return kAbsent;
  int raw = 0;
  if (ioctl(p.fd, LPGETSTATUS, &raw) != 0) raw = -1;
  return p.usb ? StatusFromUsbLp(raw) : StatusFromLp(raw);
}

uint8_t FileStatus(const PrinterLine& p) {
  if (access(p.path.c_str(), F_OK) == 0) return access(p.path.c_str(), W_OK) == 0 ? kPrinterReady : kPrinterError;
  std::string dir = p.path.find('/') == std::string::npos ? "." : p.path.substr(0, p.path.rfind('/') + 1);
  return access(dir.c_str(), W_OK) == 0 ? kPrinterReady : kPrinterError;
}

// Runs a program without a shell, feeding it `input` on stdin; its output
// goes to `output` when given, else to /dev/null. The exit status, or -1.
int RunProgram(const std::vector<std::string>& argv, std::string_view input, std::string* output) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (err != 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  // A program that exits before reading everything must not kill us with
  // SIGPIPE: block it for this write and swallow one that came.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool wrote = true;
  for (std::string_view rest = input; !rest.empty() && wrote;) {
    ssize_t n = write(in[1], rest.data(), rest.size());
    if (n > 0)
      rest.remove_prefix(static_cast<size_t>(n));
    else if (!(n < 0 && errno == EINTR))
      wrote = false;
  }
  close(in[1]);
  timespec zero{};
  while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (output) output->append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!wrote) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint8_t CupsStatus(PrinterLine& p, int printer) {
  std::string out;
  int rc = RunProgram({"lpstat", "-p", p.path}, {}, &out);
  if (rc != 0) {
    Report(p, printer, "no such CUPS queue (or lpstat missing)");
    return kAbsent;
  }
  // A disabled (paused) queue holds jobs: the printer is off line.
  return out.find("disabled") != std::string::npos ? kPrinterError : kPrinterReady;
}

int SendCupsJob(PrinterLine& p, int printer, std::string_view bytes) {
  // Opening and closing the device only to try it (the label printer does
  // so at start) must not print an empty page.
  if (bytes.empty()) return 0;
  std::string title = "KORVANT LPT" + std::to_string(printer + 1);
  int rc = RunProgram({"lp", "-d", p.path, "-o", "raw", "-s", "-t", title}, bytes, nullptr);
  if (rc == 0) return 0;
  Report(p, printer, "lp failed" + (rc > 0 ? " with status " + std::to_string(rc) : std::string()));
  return EIO;
}

uint8_t StatusOf(PrinterLine& p, int printer) {
  switch (p.kind) {
    case DeviceKind::Device:
      return DeviceStatus(p, printer);
    case DeviceKind::File:
      return FileStatus(p);
    case DeviceKind::Cups:
      return CupsStatus(p, printer);
    case DeviceKind::Record:
      return p.recordedStatus;
    default:
      return kAbsent;
  }
}

}  // namespace

uint8_t StatusFromLp(int lpStatus) {
  if (lpStatus < 0) return kAbsent;
  // The PC's service hands the status register on with the acknowledge and
  // error lines (both active low) inverted and the three unused bits clear.
  return static_cast<uint8_t>((lpStatus & 0xF8) ^ 0x48);
}

uint8_t StatusFromUsbLp(int usbStatus) {
  if (usbStatus < 0) return kAbsent;
  // USB printers flow-control the bulk pipe themselves: never "busy".
  uint8_t s = kPrinterNotBusy;
  if (usbStatus & 0x20) s |= kPrinterPaperOut;
  if (usbStatus & 0x10) s |= kPrinterSelected;
  if (!(usbStatus & 0x08)) s |= kPrinterError;
  return s;
}

uint8_t PrinterStatus(int printer) {
  std::lock_guard guard(printers.lock);
  PrinterLine* p = Line(printer);
  return p ? StatusOf(*p, printer) : kAbsent;
}

uint8_t PrintByte(int printer, uint8_t byte) {
  std::lock_guard guard(printers.lock);
  PrinterLine* p = Line(printer);
  if (!p) return kAbsent;
  std::string_view one(reinterpret_cast<const char*>(&byte), 1);
  switch (p->kind) {
    case DeviceKind::Device:
      if (!EnsureDevice(*p, printer)) return kAbsent;
      if (!WriteAll(p->fd, one)) return static_cast<uint8_t>(DeviceStatus(*p, printer) | kPrinterTimeout);
      return DeviceStatus(*p, printer);
    case DeviceKind::File: {
      int fd = open(p->path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      bool ok = fd >= 0 && WriteAll(fd, one);
      if (fd >= 0) close(fd);
      return ok ? kPrinterReady : static_cast<uint8_t>(kPrinterError | kPrinterTimeout);
    }
    case DeviceKind::Cups:
      p->cupsPending.push_back(static_cast<char>(byte));
      return kPrinterReady;
    case DeviceKind::Record:
      p->recorded.push_back(static_cast<char>(byte));
      return p->recordedStatus;
    default:
      return kAbsent;
  }
}

int OpenPrinterDevice(std::string_view name) {
  std::string upper;
  for (char c : name) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  if (!upper.empty() && upper.back() == ':') upper.pop_back();
  int printer = upper == "LPT1" ? 0 : upper == "LPT2" ? 1 : -1;
  std::lock_guard guard(printers.lock);
  PrinterLine* p = Line(printer);
  if (!p || p->kind == DeviceKind::Absent) return -1;
  size_t slot = 0;
  while (slot < printers.handles.size() && printers.handles[slot].used) ++slot;
  if (slot == printers.handles.size()) return -1;
  Handle h;
  h.used = true;
  h.printer = printer;
  if (p->kind == DeviceKind::Device && !EnsureDevice(*p, printer)) return -1;
  if (p->kind == DeviceKind::File) {
    h.fd = open(p->path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (h.fd < 0) return -1;
  }
  if (p->kind == DeviceKind::Cups) h.job = std::exchange(p->cupsPending, {});
  printers.handles[slot] = std::move(h);
  return static_cast<int>(slot);
}

bool WritePrinterDevice(int handle, std::string_view bytes) {
  std::lock_guard guard(printers.lock);
  if (handle < 0 || handle >= static_cast<int>(printers.handles.size()) || !printers.handles[handle].used) {
    errno = EBADF;
    return false;
  }
  Handle& h = printers.handles[handle];
  PrinterLine& p = printers.lines[h.printer];
  switch (p.kind) {
    case DeviceKind::Device:
      return WriteAll(p.fd, bytes);
    case DeviceKind::File:
      return WriteAll(h.fd, bytes);
    case DeviceKind::Cups:
      h.job.append(bytes);
      return true;
    case DeviceKind::Record:
      p.recorded.append(bytes);
      return true;
    default:
      errno = ENODEV;
      return false;
  }
}

int ClosePrinterDevice(int handle) {
  std::lock_guard guard(printers.lock);
  if (handle < 0 || handle >= static_cast<int>(printers.handles.size()) || !printers.handles[handle].used)
    return EBADF;
  Handle h = std::exchange(printers.handles[handle], Handle{});
  PrinterLine& p = printers.lines[h.printer];
  if (p.kind == DeviceKind::File) {
    int err = fdatasync(h.fd) == 0 ? 0 : errno;
    if (close(h.fd) != 0 && err == 0) err = errno;
    return err;
  }
  if (p.kind == DeviceKind::Cups) return SendCupsJob(p, h.printer, h.job);
  return 0;
}

void FlushPrinters() {
  std::lock_guard guard(printers.lock);
  for (int i = 0; i < kMaxPrinters; ++i) {
    PrinterLine& p = printers.lines[i];
    if (p.kind == DeviceKind::Cups && !p.cupsPending.empty()) SendCupsJob(p, i, std::exchange(p.cupsPending, {}));
  }
}

void ResetPrinterDevices() {
  std::lock_guard guard(printers.lock);
  for (auto& h : printers.handles)
    if (h.used && h.fd >= 0) close(h.fd);
  printers.handles = {};
  for (auto& p : printers.lines)
    if (p.fd >= 0) close(p.fd);
  printers.lines = {};
}

std::string RecordedPrinterBytes(int printer) {
  std::lock_guard guard(printers.lock);
  PrinterLine* p = Line(printer);
  return p ? p->recorded : std::string();
}

void SetRecordedPrinterStatus(int printer, uint8_t status) {
  std::lock_guard guard(printers.lock);
  if (PrinterLine* p = Line(printer)) p->recordedStatus = status;
}

void ClearRecordedPrinters() {
  std::lock_guard guard(printers.lock);
  for (auto& p : printers.lines) {
    p.recorded.clear();
    p.recordedStatus = kPrinterReady;
  }
}

}  // namespace console::platform
