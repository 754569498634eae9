/*
 * Keeps two processes from logging to the same file by holding an exclusive flock on it. logLock
 * carries the state: fd is the lock held now, nextFd one taken in advance for a log to switch to.
 * TakeLogLock swaps at once; TakeNextLogLock followed by CommitLogLock or DropNextLogLock lets the
 * caller prepare the switch, or give it up with the current lock still held. A lock lasts as long
 * as its descriptor stays open.
 */
#include "korvant/data/loglock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <utility>

#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "korvant/data/logfile.h"

namespace korvant {

LogLockState logLock;

namespace {

namespace files = console::platform::files;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // -1 marks no lock and makes a second call do nothing; a stale number could by then belong to
  // another open file.
  fd = -1;
}

// Opens the file for its lock only (a read-only log can be held too); a
// missing one is created empty, and its directory synced as a new entry is.
int OpenForLock(const std::string& file, std::string& why) {
  int err = ENOENT;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so that the regular-file test
    // below can refuse it.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st{};
      if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(fd);
        why = file + " is not a regular file: it cannot be a log";
        return -1;
      }
      if (static_cast<uint64_t>(st.st_size) > kMaxLogFileBytes) {
        close(fd);
        why = file + " is larger than a log can be (" + std::to_string(st.st_size) + " bytes)";
        return -1;
      }
      return fd;
    }
    err = errno;
    if (err == EINTR) continue;
    if (err != ENOENT) break;
    // With O_EXCL a file that another process created meanwhile fails with EEXIST, and the loop
    // then opens that one. A link to a missing file gives EEXIST too, round after round, and is
    // told apart after the loop.
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::string dir = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1);
      if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        fsync(d);
        close(d);
      }
      continue;  // opened again as any other existing log
    }
    err = errno;
    if (err != EEXIST && err != EINTR) break;
    err = ENOENT;  // missing, yet it cannot be created: a link to nowhere
  }
  struct stat link{};
  if (err == ENOENT && lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    why = file + " is a symbolic link to a missing file";
    return -1;
  }
  why = console::platform::IoErrorMessage("open", file, err);
  return -1;
}

std::optional<std::string> Lock(std::string_view fileName, int& fdOut, std::string& fileOut) {
  std::string file = files::Resolve(fileName);
  std::string why;
  int fd = OpenForLock(file, why);
  if (fd < 0) return why;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved before FlockHolder and close, which may change errno. FlockHolder needs fd still open,
    // so the close comes after it.
    int err = errno;
    int holder = err == EWOULDBLOCK ? FlockHolder(fd) : 0;
    close(fd);
    if (err != EWOULDBLOCK) return console::platform::IoErrorMessage("lock", file, err);
    std::string who = holder > 0 ? ProcessLabel(holder) : "another process";
    return file + " is being logged by " + who;
  }
  fdOut = fd;
  fileOut = file;
  return std::nullopt;
}

}  // namespace

bool HoldsLogLock(std::string_view fileName) {
  if (logLock.fd < 0) return false;
  struct stat held{}, named{};
  // Device and inode are compared, not names, so another path or a link to the held log counts as
  // held.
  return fstat(logLock.fd, &held) == 0 && stat(files::Resolve(fileName).c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::optional<std::string> TakeLogLock(std::string_view fileName) {
  // A second descriptor on the same file would be refused by the program's own flock.
  if (HoldsLogLock(fileName)) return std::nullopt;
  int fd = -1;
  std::string file;
  if (auto refusal = Lock(fileName, fd, file)) return refusal;
  // The old lock goes only after the new one is had, so a refusal leaves the current log locked.
  CloseFd(logLock.fd);
  logLock.fd = fd;
  logLock.file = file;
  return std::nullopt;
}

std::optional<std::string> TakeNextLogLock(std::string_view fileName) {
  DropNextLogLock();
  if (HoldsLogLock(fileName)) return std::nullopt;
  return Lock(fileName, logLock.nextFd, logLock.nextFile);
}

void CommitLogLock() {
  // Nothing is waiting when TakeNextLogLock found the log already held; the current lock then
  // stays.
  if (logLock.nextFd < 0) return;
  CloseFd(logLock.fd);
  logLock.fd = std::exchange(logLock.nextFd, -1);
  logLock.file = std::move(logLock.nextFile);
  logLock.nextFile.clear();
}

void DropNextLogLock() {
  CloseFd(logLock.nextFd);
  logLock.nextFile.clear();
}

void ReleaseLogLocks() {
  DropNextLogLock();
  CloseFd(logLock.fd);
  logLock.file.clear();
}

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
    // The device is written in hex and the inode in decimal: "fd:01:5678" is major 253, minor 1,
    // inode 5678.
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino) continue;
    int number = 0;
    std::from_chars(pid.data(), pid.data() + pid.size(), number);
    if (number > 0 && number != getpid()) return number;
  }
  return 0;
}

std::string ProcessLabel(int pid) {
  std::string name;
  if (std::optional<std::string> comm = files::ReadAll("/proc/" + std::to_string(pid) + "/comm", 4096)) {
    name = *comm;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  }
  // Gives "logger (process 1234)", or "process 1234" when no name could be read.
  std::string label = "process " + std::to_string(pid);
  return name.empty() ? label : name + " (" + label + ")";
}

}  // namespace korvant
