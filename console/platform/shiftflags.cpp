#include "console/platform/shiftflags.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace console::platform {

namespace {

enum class Source : uint8_t { Unknown, Simulated, Console, X11, None };

// libX11 through dlopen; only what reading and clearing Caps Lock needs.
struct X11 {
  void* (*openDisplay)(const char*) = nullptr;
  int (*getIndicatorState)(void*, unsigned, unsigned*) = nullptr;
  int (*lockModifiers)(void*, unsigned, unsigned, unsigned) = nullptr;
  int (*flush)(void*) = nullptr;
  void* (*setErrorHandler)(int (*)(void*, void*)) = nullptr;
  void (*setIoErrorExitHandler)(void*, void (*)(void*, void*), void*) = nullptr;
};

constexpr unsigned kXkbUseCoreKbd = 0x0100;
constexpr unsigned kXLockMask = 0x02;
constexpr auto kX11PollInterval = std::chrono::milliseconds(50);

struct ShiftState {
  std::once_flag choose;
  std::atomic<Source> source{Source::Unknown};
  std::atomic<uint8_t> flags{0};        // simulated or last polled (X11)
  int consoleFd = -1;                   // a virtual console's fd
  X11 x;
  void* display = nullptr;
  std::atomic<bool> x11Dead{false};     // the X connection broke: reads as off
  std::atomic<bool> clearRequested{false};
};
ShiftState shift;

int IgnoreXError(void*, void*) { return 0; }
// Without this Xlib ends the whole program when the X server goes away.
void XConnectionLost(void*, void*) { shift.x11Dead.store(true); }

bool ConsoleFlags(int fd, unsigned char* flags) { return ioctl(fd, KDGKBLED, flags) == 0; }

int FindConsoleFd() {
  unsigned char flags = 0;
  for (int fd : {0, 1, 2})
    if (isatty(fd) && ConsoleFlags(fd, &flags)) return fd;
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ConsoleFlags(fd, &flags)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool LoadX11() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  X11& x = shift.x;
  x.openDisplay = reinterpret_cast<decltype(x.openDisplay)>(dlsym(lib, "XOpenDisplay"));
  x.getIndicatorState = reinterpret_cast<decltype(x.getIndicatorState)>(dlsym(lib, "XkbGetIndicatorState"));
  x.lockModifiers = reinterpret_cast<decltype(x.lockModifiers)>(dlsym(lib, "XkbLockModifiers"));
  x.flush = reinterpret_cast<decltype(x.flush)>(dlsym(lib, "XFlush"));
  x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
  x.setIoErrorExitHandler =
      reinterpret_cast<decltype(x.setIoErrorExitHandler)>(dlsym(lib, "XSetIOErrorExitHandler"));
  // Older libX11 has no way to survive a lost connection: not used then.
  if (!x.openDisplay || !x.getIndicatorState || !x.lockModifiers || !x.flush || !x.setErrorHandler ||
      !x.setIoErrorExitHandler)
    return false;
  x.setErrorHandler(IgnoreXError);
  shift.display = x.openDisplay(display);
  if (!shift.display) return false;
  x.setIoErrorExitHandler(shift.display, XConnectionLost, nullptr);
  unsigned state = 0;
  return x.getIndicatorState(shift.display, kXkbUseCoreKbd, &state) == 0;
}

// The X server is asked on this thread only, so that a slow server never
// holds up the timer thread that reads the flags.
void X11Poller() {
  while (!shift.x11Dead.load()) {
    if (shift.clearRequested.exchange(false)) {
      shift.x.lockModifiers(shift.display, kXkbUseCoreKbd, kXLockMask, 0);
      shift.x.flush(shift.display);
    }
    unsigned state = 0;
    if (shift.x.getIndicatorState(shift.display, kXkbUseCoreKbd, &state) == 0 && !shift.x11Dead.load())
      shift.flags.store(state & 1 ? kShiftCapsLock : 0);
    std::this_thread::sleep_for(kX11PollInterval);
  }
  shift.flags.store(0);
}

void Choose() {
  std::call_once(shift.choose, [] {
    if (shift.source.load() == Source::Simulated) return;
    if ((shift.consoleFd = FindConsoleFd()) >= 0) {
      shift.source.store(Source::Console);
    } else if (LoadX11()) {
      shift.source.store(Source::X11);
      std::thread(X11Poller).detach();
    } else {
      shift.source.store(Source::None);
    }
  });
}

}  // namespace

uint8_t ShiftFlags() {
  Choose();
  switch (shift.source.load()) {
    case Source::Simulated:
    case Source::X11:
      return shift.flags.load();
    case Source::Console: {
      // KDGKBLED gives the keyboard's lock flags; KDGETLED would give the
      // LEDs, which a program can set apart from the flags.
      unsigned char flags = 0;
      if (!ConsoleFlags(shift.consoleFd, &flags)) return 0;
      return flags & K_CAPSLOCK ? kShiftCapsLock : 0;
    }
    default:
      return 0;
  }
}

void ClearCapsLock() {
  Choose();
  switch (shift.source.load()) {
    case Source::Simulated:
      shift.flags.fetch_and(static_cast<uint8_t>(~kShiftCapsLock));
      break;
    case Source::X11:
      shift.flags.fetch_and(static_cast<uint8_t>(~kShiftCapsLock));
      shift.clearRequested.store(true);
      break;
    case Source::Console: {
      unsigned char flags = 0;
      if (!ConsoleFlags(shift.consoleFd, &flags)) break;
      // The high nibble holds the default flags: keep it.
      unsigned long value = flags & ~static_cast<unsigned>(K_CAPSLOCK);
      ioctl(shift.consoleFd, KDSKBLED, value);
      break;
    }
    default:
      break;
  }
}

const char* ShiftFlagsSource() {
  Choose();
  switch (shift.source.load()) {
    case Source::Simulated:
      return "simulated";
    case Source::Console:
      return "console";
    case Source::X11:
      return "x11";
    default:
      return "none";
  }
}

void UseSimulatedShiftFlags(uint8_t flags) {
  shift.source.store(Source::Simulated);
  shift.flags.store(flags);
}

}  // namespace console::platform
