// A mutex that clang's thread-safety analysis knows: data marked
// GUARDED_BY(m) may only be touched with m held, and a function marked
// REQUIRES(m) only called so. Under other compilers the marks are nothing.
#pragma once
#include <mutex>

#if defined(__clang__)
#define KORVANT_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define KORVANT_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) KORVANT_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY KORVANT_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) KORVANT_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) KORVANT_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KORVANT_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KORVANT_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KORVANT_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KORVANT_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KORVANT_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace console::platform {

struct CAPABILITY("mutex") Mutex {
  void lock() ACQUIRE() { m.lock(); }
  void unlock() RELEASE() { m.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m.try_lock(); }
  std::mutex m;
};

// Holds the mutex for its scope.
struct SCOPED_CAPABILITY MutexGuard {
  explicit MutexGuard(Mutex& mutex) ACQUIRE(mutex) : held(mutex) { held.lock(); }
  ~MutexGuard() RELEASE() { held.unlock(); }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  Mutex& held;
};

}  // namespace console::platform
