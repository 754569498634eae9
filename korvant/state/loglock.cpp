/*
 * Keeps an exclusive flock on the current log through an open descriptor, and a second one while a
 * band change is under way. TakeLogLock replaces the held lock at once. TakeNextLogLock parks the
 * new one in nextFd until CommitLogLock makes it the held lock or DropNextLogLock gives it up. A
 * refusal comes back as text for the operator and leaves the held lock as it was.
 */
#include "korvant/state/loglock.h"

#include <cerrno>
#include <utility>

#include "console/platform/fatal.h"
#include "console/platform/filelock.h"
#include "console/platform/files.h"
#include "korvant/data/logfile.h"

namespace korvant {

LogLockState logLock;

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

void CloseFd(int& fd) { cp::CloseFlocked(fd); }

// Opens the file for its lock only; a missing one is created empty.
int OpenForLock(const std::string& file, std::string& why) {
  cp::LockOpen opened = cp::OpenForFlock(file);
  if (opened.kind == files::Kind::Other) {
    why = file + " is not a regular file: it cannot be a log";
    return -1;
  }
  if (opened.kind == files::Kind::DanglingLink) {
    why = file + " is a symbolic link to a missing file";
    return -1;
  }
  if (opened.fd < 0) {
    why = cp::IoErrorMessage("open", file, opened.err);
    return -1;
  }
  if (opened.size > kMaxLogFileBytes) {
    cp::CloseFlocked(opened.fd);
    why = file + " is larger than a log can be (" + std::to_string(opened.size) + " bytes)";
    return -1;
  }
  return opened.fd;
}

// Writes fdOut and fileOut only on success, so after a refusal the caller's state is unchanged and
// there is no descriptor to close.
std::optional<std::string> Lock(std::string_view fileName, int& fdOut, std::string& fileOut) {
  std::string file = files::Resolve(fileName);
  std::string why;
  int fd = OpenForLock(file, why);
  if (fd < 0) return why;
  if (int err = cp::FlockExclusive(fd); err != 0) {
    // EWOULDBLOCK means that someone else has the lock; other errors are real failures and name no
    // holder. The holder is looked up through fd, so this must come before the close.
    int holder = err == EWOULDBLOCK ? cp::FlockHolder(fd) : 0;
    CloseFd(fd);
    if (err != EWOULDBLOCK) return cp::IoErrorMessage("lock", file, err);
    std::string who = holder > 0 ? ProcessLabel(holder) : "another process";
    return file + " is being logged by " + who;
  }
  fdOut = fd;
  fileOut = file;
  return std::nullopt;
}

}  // namespace

bool HoldsLogLock(std::string_view fileName) {
  return logLock.fd >= 0 && cp::IsOpenAs(logLock.fd, files::Resolve(fileName));
}

std::optional<std::string> TakeLogLock(std::string_view fileName) {
  // An flock belongs to the open file, not to the process: opening the same log a second time
  // would make the program refuse itself.
  if (HoldsLogLock(fileName)) return std::nullopt;
  int fd = -1;
  std::string file;
  if (auto refusal = Lock(fileName, fd, file)) return refusal;
  // The old lock goes only after the new one is taken, so a refusal never leaves the current log
  // unlocked.
  CloseFd(logLock.fd);
  logLock.fd = fd;
  logLock.file = file;
  return std::nullopt;
}

std::optional<std::string> TakeNextLogLock(std::string_view fileName) {
  DropNextLogLock();
  // When the new band's log is the one already held, nextFd stays empty and CommitLogLock then
  // keeps the current lock.
  if (HoldsLogLock(fileName)) return std::nullopt;
  return Lock(fileName, logLock.nextFd, logLock.nextFile);
}

void CommitLogLock() {
  if (logLock.nextFd < 0) return;
  CloseFd(logLock.fd);
  // The exchange empties nextFd, so a later DropNextLogLock cannot close the lock that has just
  // become the held one.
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

std::string ProcessLabel(int pid) {
  std::string name = cp::ProcessName(pid);
  std::string label = "process " + std::to_string(pid);
  return name.empty() ? label : name + " (" + label + ")";
}

}  // namespace korvant
