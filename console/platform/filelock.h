// Exclusive locks around a read, merge and replace of a shared file: two
// stations of one contest directory quitting at the same moment, or dbmerge
// folding the database a station is about to save. The replace renames a new
// file over the old one, so the lock cannot sit on the file itself; it sits
// on the hidden file ".<NAME>.LCK" beside it (NAME the entry name in upper
// case, as the programs name their files), which exists only while the lock
// is held. The kernel drops the lock of a killed process; a lock file left
// by one is taken over by the next.
#pragma once
#include <string>
#include <string_view>

#include "console/platform/files.h"

namespace console::platform {

struct FileLock {
  int fd = -1;       // the lock file, open while held
  std::string path;  // its name, removed at the release
};

// The name of the lock file for the file.
std::string LockFileName(std::string_view name);
// Takes the lock of the file, waiting up to waitMs for another holder. An
// empty failure when taken; {EWOULDBLOCK, "lock"} when still held by another
// after the wait; else why the lock file cannot be made or locked.
files::IoFailure LockFile(std::string_view name, FileLock& lock, int waitMs);
// Removes the lock file and drops the lock; nothing when none is held.
void UnlockFile(FileLock& lock);

// ---- a lock on the file itself
// For a file that is written in place and never renamed over (a band log):
// the exclusive flock sits on the file and lasts while its descriptor is
// open; the kernel drops it on any death, kill -9 too.

struct LockOpen {
  int fd = -1;  // open for the lock only, when the open succeeded
  // Regular when opened; Other: no regular file, not kept open;
  // DanglingLink: a symbolic link to a missing file, which cannot be made
  uint64_t size = 0;  // of the opened file
  int err = 0;        // errno of a failed open otherwise
  files::Kind kind = files::Kind::Regular;
};
// Opens the file read-only for its lock (a read-only file can be held too);
// a missing one is created empty and its directory synced, so that the new
// entry outlives a power cut. The name is taken as given.
LockOpen OpenForFlock(const std::string& file);
// Takes the exclusive flock without waiting: 0, EWOULDBLOCK when another
// open file holds it, else the errno value.
int FlockExclusive(int fd);
// Closes the descriptor (and so drops its lock); -1 is left alone.
void CloseFlocked(int& fd);
// True when the open file is the one the name stands for now (a file
// replaced by a rename under the name is another file).
bool IsOpenAs(int fd, std::string_view name);
// The process that holds a write flock on the open file (from /proc/locks),
// 0 when none other than this process is found.
int FlockHolder(int fd);
// The command name of a process ("" when it cannot be found).
std::string ProcessName(int pid);

// Tests: called once per LockFile that finds the lock held by another and
// starts waiting, with the lock file's name.
using LockWaitHook = void (*)(std::string_view lockFile);
void SetLockWaitHook(LockWaitHook hook);

}  // namespace console::platform
