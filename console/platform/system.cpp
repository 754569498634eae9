#include "console/platform/system.h"

#include <time.h>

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

}  // namespace console::platform
