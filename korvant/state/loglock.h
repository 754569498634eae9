// One writer per band log. Two processes on one log would each rewrite it
// from their own memory and punch holes in the other's QSOs, so the log of
// the current band is held under an exclusive flock for as long as it is
// the current band; the kernel drops the lock on any death, kill -9 too.
// Other bands of the same contest stay free for a second station.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korvant {

struct LogLockState {
  int fd = -1;           // the held log, open only for its lock
  std::string file;
  int nextFd = -1;       // taken for a band change, held until it is done
  std::string nextFile;
};
extern LogLockState logLock;

// Takes the lock of the file, creating the file empty when missing.
// nullopt when held; else what the operator is told (another process
// holds it: its name and number; or why the file cannot be opened), and
// no file was created or changed.
std::optional<std::string> TakeLogLock(std::string_view fileName);
// The same for a band change: the new band's lock is taken next to the
// current one, which CommitLogLock drops once the change is done.
std::optional<std::string> TakeNextLogLock(std::string_view fileName);
void CommitLogLock();
// True when the held lock is on the file the name now stands for (a log
// replaced by a rename is a new file).
bool HoldsLogLock(std::string_view fileName);
void DropNextLogLock();
void ReleaseLogLocks();

// How to name the process that holds a lock: "korvant (process 1234)".
std::string ProcessLabel(int pid);

}  // namespace korvant
