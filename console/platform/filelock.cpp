#include "console/platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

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

LockOpen OpenForFlock(const std::string& file) {
  LockOpen result;
  int err = ENOENT;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st{};
      if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(fd);
        result.kind = files::Kind::Other;
        return result;
      }
      result.fd = fd;
      result.size = static_cast<uint64_t>(st.st_size);
      return result;
    }
    err = errno;
    if (err == EINTR) continue;
    if (err != ENOENT) break;
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::string dir = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1);
      if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        fsync(d);
        close(d);
      }
      continue;  // opened again as any other existing file
    }
    err = errno;
    if (err != EEXIST && err != EINTR) break;
    err = ENOENT;  // missing, yet it cannot be created: a link to nowhere
  }
  struct stat link{};
  if (err == ENOENT && lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    result.kind = files::Kind::DanglingLink;
    return result;
  }
  result.err = err;
  return result;
}

int FlockExclusive(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

void CloseFlocked(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool IsOpenAs(int fd, std::string_view name) { return StillNamed(fd, std::string(name)); }

int FlockHolder(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return 0;
  std::optional<std::string> text = files::ReadAll("/proc/locks");
  if (!text) return 0;
  // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a waiting lock has
  // "->" after the number.
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string ordinal, kind, advisory, access, pid, device;
    words >> ordinal >> kind;
    if (kind == "->") continue;
    words >> advisory >> access >> pid >> device;
    if (kind != "FLOCK" || access != "WRITE") continue;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino) continue;
    int number = 0;
    std::from_chars(pid.data(), pid.data() + pid.size(), number);
    if (number > 0 && number != getpid()) return number;
  }
  return 0;
}

std::string ProcessName(int pid) {
  std::string name;
  if (std::optional<std::string> comm = files::ReadAll("/proc/" + std::to_string(pid) + "/comm", 4096)) {
    name = *comm;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  }
  return name;
}

}  // namespace console::platform
