#include "console/platform/threads.h"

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
