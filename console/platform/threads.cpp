#include "console/platform/threads.h"

#include "console/platform/fatal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace console::platform {

namespace {

struct AtExitList {
  std::mutex lock;
  std::array<void (*)(), 16> registered{};
  size_t count = 0;
};
AtExitList atExit;

}  // namespace

ThreadHandle StartThread(void (*body)()) { return ThreadHandle{new std::thread(body)}; }

void JoinThread(ThreadHandle& thread) {
  auto* t = static_cast<std::thread*>(thread.impl);
  if (!t) return;
  t->join();
  delete t;
  thread.impl = nullptr;
}

void DetachThread(ThreadHandle& thread) {
  auto* t = static_cast<std::thread*>(thread.impl);
  if (!t) return;
  t->detach();
  delete t;
  thread.impl = nullptr;
}

bool IsCurrentThread(const ThreadHandle& thread) {
  auto* t = static_cast<const std::thread*>(thread.impl);
  return t && t->get_id() == std::this_thread::get_id();
}

void PauseThreadMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int64_t MonotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

namespace {
uint32_t* Word(std::atomic<uint32_t>& word) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return reinterpret_cast<uint32_t*>(&word);
}
}  // namespace

void WaitForChange(std::atomic<uint32_t>& word, uint32_t seen) {
  if (word.load() != seen) return;
  syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void WaitForChangeUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadlineNs) {
  if (word.load() != seen) return;
  timespec at{};
  at.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
  at.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time.
  syscall(SYS_futex, Word(word), FUTEX_WAIT_BITSET_PRIVATE, seen, &at, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void NotifyChange(std::atomic<uint32_t>& word) {
  word.fetch_add(1);
  syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

namespace {
std::atomic<bool> mainLoopWakePending{false};
}  // namespace

void WakeMainLoop() {
  int fd = WakeFd();
  if (fd < 0 || mainLoopWakePending.exchange(true)) return;
  char b = 'M';
  [[maybe_unused]] ssize_t w = ::write(fd, &b, 1);
}

void MainLoopAwake() { mainLoopWakePending.store(false); }

void RunAtExitOnce(void (*fn)()) {
  std::lock_guard guard(atExit.lock);
  for (size_t i = 0; i < atExit.count; ++i)
    if (atExit.registered[i] == fn) return;
  // A full list is a program fault found at once by its tests.
  if (atExit.count == atExit.registered.size()) std::abort();
  atExit.registered[atExit.count++] = fn;
  std::atexit(fn);
}

}  // namespace console::platform
