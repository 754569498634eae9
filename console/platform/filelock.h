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

// Tests: called once per LockFile that finds the lock held by another and
// starts waiting, with the lock file's name.
using LockWaitHook = void (*)(std::string_view lockFile);
void SetLockWaitHook(LockWaitHook hook);

}  // namespace console::platform
