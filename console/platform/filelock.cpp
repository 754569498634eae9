#include "console/platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace console::platform {

namespace {

// How often a held lock is tried again: a save holds it for the time of a
// read and a synced write.
constexpr long kRetryNs = 10'000'000;

std::atomic<LockWaitHook> lockWaitHook{nullptr};

// The real clock even under the headless backend, whose fake clock only
// moves when a test moves it: this is a wait for another process.
uint64_t RealMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

void Nap() {
  timespec ts{0, kRetryNs};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The lock is on the file the name stands for now: a holder that released
// it removed the file, and a lock on the removed one excludes nobody.
bool StillNamed(int fd, const std::string& path) {
  struct stat held{}, named{};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::string LockFileName(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string entry(name.substr(start));
  for (char& c : entry)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(name.substr(0, start)) + "." + entry + ".LCK";
}

files::IoFailure LockFile(std::string_view name, FileLock& lock, int waitMs) {
  UnlockFile(lock);
  const std::string path = LockFileName(name);
  const uint64_t deadline = RealMs() + static_cast<uint64_t>(waitMs > 0 ? waitMs : 0);
  bool told = false;
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return {errno, "create"};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillNamed(fd, path)) {
        lock.fd = fd;
        lock.path = path;
        return {};
      }
      close(fd);
      continue;
    }
    const int err = errno;
    close(fd);
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return {err, "lock"};
    if (RealMs() >= deadline) return {EWOULDBLOCK, "lock"};
    if (!told) {
      told = true;
      if (LockWaitHook hook = lockWaitHook.load()) hook(path);
    }
    Nap();
  }
}

void UnlockFile(FileLock& lock) {
  if (lock.fd < 0) return;
  // Removed before the lock drops: removed after, a waiter could take the
  // lock on it in between while a newcomer, finding no file, made and locked
  // another, and both would go on.
  unlink(lock.path.c_str());
  close(lock.fd);
  lock = FileLock{};
}

void SetLockWaitHook(LockWaitHook hook) { lockWaitHook.store(hook); }

}  // namespace console::platform
