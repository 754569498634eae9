#include "console/platform/system.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>

#include "console/platform/clock.h"
#include "console/platform/screen.h"

namespace console::platform {

namespace {

// Every table is allocated for its whole capacity at start: the call/locator
// database (9000 x 16 bytes), the QSO table (2000 x 58 bytes plus a reserve
// of 50000) and the rest fit many times over.
constexpr size_t kLargestFreeBlock = 16u << 20;

struct RandomState {
  std::mutex lock;  // the generator may be asked from more than one thread
  std::mt19937 generator{std::random_device{}()};
};
RandomState randomState;

}  // namespace

size_t LargestFreeBlock() { return kLargestFreeBlock; }

uint32_t Random(uint32_t n) {
  if (n == 0) return 0;
  std::lock_guard<std::mutex> guard(randomState.lock);
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(randomState.generator);
}

void SleepMs(uint32_t ms) {
  Present();
  if (FakeClockInUse()) {
    AdvanceClockMs(ms);
    return;
  }
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  // Signals (a resize, the timer's wake-ups) cut a sleep short; sleep on.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

// The parent of a process, from /proc/<pid>/stat ("pid (comm) state ppid
// ..."); 0 when unknown. Only read, open and parsing by hand: a signal
// handler asks.
pid_t ParentOf(pid_t pid) {
  char path[32] = "/proc/";
  size_t n = 6;
  char digits[16];
  size_t d = 0;
  for (unsigned long v = static_cast<unsigned long>(pid); d == 0 || v > 0; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
  while (d > 0) path[n++] = digits[--d];
  for (const char* s = "/stat"; *s; ++s) path[n++] = *s;
  path[n] = 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return 0;
  // The name may hold blanks and parentheses: the fields follow the last ')'.
  ssize_t i = got - 1;
  while (i >= 0 && buf[i] != ')') --i;
  if (i < 0) return 0;
  i += 2;                                 // ") "
  while (i < got && buf[i] != ' ') ++i;  // the state
  ++i;
  pid_t parent = 0;
  for (; i < got && buf[i] >= '0' && buf[i] <= '9'; ++i) parent = parent * 10 + (buf[i] - '0');
  return parent;
}

}  // namespace

bool StopWouldHappen() {
  const pid_t group = getpgrp(), session = getsid(0);
  pid_t parent = getppid();
  // Bounded: a chain of ancestors in one group is short.
  for (int depth = 0; depth < 64 && parent > 0; ++depth) {
    pid_t parentGroup = getpgid(parent);
    if (parentGroup < 0) return false;
    if (parentGroup != group) return getsid(parent) == session;
    parent = ParentOf(parent);
  }
  return false;
}

}  // namespace console::platform
