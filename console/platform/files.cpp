#include "console/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>

#include "console/platform/fatal.h"

namespace console::platform::files {

namespace {

// A name splits into the directory it lives in ("." for the current one, as
// the programs use it) and its entry name.
struct PathParts {
  std::string dir;     // "." or the part before the last '/'
  std::string prefix;  // what goes before an entry name: "" or "dir/"
  std::string entry;
};

PathParts SplitPath(std::string_view name) {
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {".", "", std::string(name)};
  std::string dir(name.substr(0, slash));
  return {dir.empty() ? "/" : dir, std::string(name.substr(0, slash + 1)),
          std::string(name.substr(slash + 1))};
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Glob match with * and ?, without regard to case.
bool MatchPart(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As DIR matches: name and extension separately, so "*.*" takes names
// without an extension too and "*." takes only those.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  auto split = [](std::string_view s) {
    size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return std::pair{s, std::string_view{}};
    return std::pair{s.substr(0, dot), s.substr(dot + 1)};
  };
  auto [patternBase, patternExt] = split(pattern);
  auto [nameBase, nameExt] = split(name);
  return MatchPart(patternBase, nameBase) && MatchPart(patternExt, nameExt);
}

bool IsRegularEntry(const std::string& dir, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st{};
  return stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Calls visit(name) for every entry of the directory in directory order
// until it returns true. False when the directory cannot be opened (errno
// tells why); a failing read is fatal.
template <typename Visit>
bool ForEachEntry(const std::string& dir, Visit visit) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(d);
    if (!entry) {
      int err = errno;
      closedir(d);
      if (err != 0) FatalIo("read directory", dir, err);
      return true;
    }
    if (visit(entry)) break;
  }
  closedir(d);
  return true;
}

// A rename or a new entry reaches the disk only with its directory.
IoFailure TrySyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno, "open directory"};
  if (fsync(fd) != 0) {
    int err = errno;
    close(fd);
    // Some file systems cannot sync a directory; the data is then as safe
    // as they make it.
    if (err == EINVAL || err == EROFS) return {};
    return {err, "sync"};
  }
  close(fd);
  return {};
}

void SyncDirectory(const std::string& dir) {
  if (IoFailure f = TrySyncDirectory(dir)) FatalIo(f.operation, dir, f.err);
}

// Writes every byte (at the offset, or at the file position); 0 or errno.
int WriteAllAt(int fd, std::string_view bytes, uint64_t offset, bool positioned) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = positioned ? pwrite(fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done))
                           : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes, syncs and closes; a failure closes the descriptor and runs `undo`.
template <typename Undo>
IoFailure WriteSyncClose(int fd, std::string_view bytes, uint64_t offset, bool positioned, Undo undo) {
  IoFailure f{WriteAllAt(fd, bytes, offset, positioned), "write"};
  if (!f && fsync(fd) != 0) f = {errno, "sync"};
  if (f) {
    close(fd);
    undo();
    return f;
  }
  if (close(fd) != 0) {
    f = {errno, "close"};
    undo();
  }
  return f;
}

// A name that is missing on open and present on create twice in a row
// more often than this is no race but a link to nowhere (or a file that
// comes and goes for ever): it gets the error of the open.
constexpr int kOpenAttempts = 8;

// Opens an existing file with the flags, or creates it; `created` tells
// which, so that the caller syncs the directory for a new entry. Returns
// the descriptor, or -1 with the failure in `f`.
int OpenOrCreate(const std::string& file, int flags, bool& created, IoFailure& f) {
  for (int attempt = 0; attempt < kOpenAttempts;) {
    int fd = open(file.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) {
      created = false;
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != ENOENT) {
      f = {errno, "open"};
      return -1;
    }
    fd = open(file.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) {
      f = {errno, "create"};
      return -1;
    }
    ++attempt;
  }
  f = {ENOENT, "open"};
  return -1;
}

IoFailure TryWriteOrAppend(const std::string& file, int flags, uint64_t offset, std::string_view bytes,
                           bool positioned) {
  bool created = false;
  IoFailure f;
  int fd = OpenOrCreate(file, flags, created, f);
  if (fd < 0) return f;
  // A full disk must not leave half an appended piece (half a label) for
  // the next append to follow, nor half a record past a log's end.
  struct stat before{};
  const bool sized = fstat(fd, &before) == 0;
  f = WriteSyncClose(fd, bytes, offset, positioned, [&] {
    struct stat now{};
    if (sized && stat(file.c_str(), &now) == 0 && now.st_size > before.st_size) {
      // A cut that fails leaves the piece there; the write's own error is
      // what the caller hears of.
      int cut = truncate(file.c_str(), before.st_size);
      (void)cut;
    }
  });
  if (!f && created) f = TrySyncDirectory(SplitPath(file).dir);
  return f;
}

std::atomic<unsigned> temporaryCounter{0};

// This host's part of a temporary's name: a process number means something
// only on the host that ran it, and two stations may share a directory
// over the network.
const std::string& HostToken() {
  static const std::string token = [] {
    char name[256] = {};
    std::string t;
    if (gethostname(name, sizeof name - 1) == 0)
      for (const char* c = name; *c && t.size() < 32; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-')
          t.push_back(*c);
    return t.empty() ? std::string("host") : t;
  }();
  return token;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process number of a temporary of Replace made on this host, from its
// name ".<name>.<pid>@<host>.<n>.tmp"; 0 for any other name.
int TemporaryOwner(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() <= 1 + kTail.size() || name[0] != '.' || !name.ends_with(kTail)) return 0;
  std::string_view body = name.substr(1, name.size() - 1 - kTail.size());
  size_t dot = body.rfind('.');
  if (dot == std::string_view::npos || !AllDigits(body.substr(dot + 1))) return 0;
  body = body.substr(0, dot);
  dot = body.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  std::string_view owner = body.substr(dot + 1);
  size_t at = owner.find('@');
  if (at == std::string_view::npos || owner.substr(at + 1) != HostToken()) return 0;
  std::string_view pid = owner.substr(0, at);
  int number = 0;
  if (!AllDigits(pid) || std::from_chars(pid.data(), pid.data() + pid.size(), number).ec != std::errc{}) return 0;
  return number;
}

}  // namespace

std::string Resolve(std::string_view name) {
  PathParts parts = SplitPath(name);
  if (parts.entry.empty()) return std::string(name);
  std::string found;
  bool exact = false;
  bool opened = ForEachEntry(parts.dir, [&](const dirent* entry) {
    std::string_view candidate = entry->d_name;
    if (candidate == parts.entry) {
      exact = true;
      return true;
    }
    if (found.empty() && SameNameIgnoringCase(candidate, parts.entry)) found = candidate;
    return false;
  });
  if (!opened) {
    // The current directory must be readable; a directory named in a path
    // that does not exist simply holds no such file.
    if (parts.dir == ".") FatalIo("read directory", ".", errno);
    return std::string(name);
  }
  if (exact || found.empty()) return std::string(name);
  return parts.prefix + found;
}

bool Exists(std::string_view name) { return Size(name).has_value(); }

bool SameFile(std::string_view a, std::string_view b) {
  struct stat first{}, second{};
  return stat(Resolve(a).c_str(), &first) == 0 && stat(Resolve(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<uint64_t> Size(std::string_view name) {
  std::string file = Resolve(name);
  struct stat st{};
  if (stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    FatalIo("stat", file, errno);
  }
  return static_cast<uint64_t>(st.st_size);
}

Kind KindOf(std::string_view name) {
  const std::string path = Resolve(name);
  struct stat link{};
  if (lstat(path.c_str(), &link) != 0) return Kind::Missing;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return S_ISLNK(link.st_mode) ? Kind::DanglingLink : Kind::Missing;
  return S_ISREG(st.st_mode) ? Kind::Regular : Kind::Other;
}

int WriteDenied(std::string_view name) {
  if (faccessat(AT_FDCWD, Resolve(name).c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

namespace {

// Why a file of this kind and size is not read (nothing set when it is).
IoFailure ReadRefusal(const struct stat& st, uint64_t maxBytes) {
  if (S_ISDIR(st.st_mode)) return {EISDIR, "read"};
  if (!S_ISREG(st.st_mode)) return {EINVAL, "read (not a regular file)"};
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return {EFBIG, "read"};
  return {};
}

}  // namespace

std::optional<std::string> TryReadAll(std::string_view name, IoFailure& failure, uint64_t maxBytes) {
  std::string file = Resolve(name);
  failure = {};
  // Looked at before it is opened: opening a device can do harm of its own
  // (a serial port raises its control lines, a named pipe waits for a
  // writer that never comes).
  struct stat st{};
  if (stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) failure = {errno, "stat"};
    return std::nullopt;
  }
  if ((failure = ReadRefusal(st, maxBytes))) return std::nullopt;
  int fd = -1;
  do {
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) failure = {errno, "open"};
    return std::nullopt;
  }
  // The name may have been given to something else in between.
  if (fstat(fd, &st) != 0) {
    failure = {errno, "stat"};
  } else {
    failure = ReadRefusal(st, maxBytes);
  }
  if (failure) {
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = {errno, "read"};
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // A file that grows while it is read (or one that tells no size, as
    // those of /proc) is held to the same bound.
    if (bytes.size() > maxBytes) {
      failure = {EFBIG, "read"};
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return bytes;
}

std::optional<std::string> ReadAll(std::string_view name, uint64_t maxBytes) {
  IoFailure failure;
  std::optional<std::string> bytes = TryReadAll(name, failure, maxBytes);
  if (failure) FatalIo(failure.operation, Resolve(name), failure.err);
  return bytes;
}

IoFailure TryReplace(std::string_view name, std::string_view bytes) {
  const std::string file = Resolve(name);
  const PathParts parts = SplitPath(file);
  // A hidden name in the same directory: the rename stays on one file system
  // and Find never lists a temporary left by a power cut.
  std::string temporary;
  int fd = -1;
  for (;;) {
    temporary = parts.prefix + "." + parts.entry + "." + std::to_string(getpid()) + "@" + HostToken() + "." +
                std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    // Reported as a failure of the file the program meant: the temporary
    // means nothing to the operator.
    if (errno != EEXIST && errno != EINTR) return {errno, "create"};
  }
  // A failure leaves the old file as it was and no temporary behind.
  auto dropTemporary = [&] { unlink(temporary.c_str()); };
  // The new file keeps the permissions of the one it replaces.
  struct stat old{};
  if (stat(file.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
    IoFailure f{errno, "chmod"};
    close(fd);
    dropTemporary();
    return f;
  }
  if (IoFailure f = WriteSyncClose(fd, bytes, 0, false, dropTemporary)) return f;
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    IoFailure f{errno, "rename"};
    dropTemporary();
    return f;
  }
  return TrySyncDirectory(parts.dir);
}

int RemoveStaleTemporaries() {
  std::vector<std::string> stale;
  ForEachEntry(".", [&](const dirent* entry) {
    int owner = TemporaryOwner(entry->d_name);
    // kill(0) answers ESRCH only for a number that no process has now.
    if (owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
    return false;
  });
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st{};
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(name.c_str()) == 0) ++removed;
  }
  if (removed > 0) (void)TrySyncDirectory(".");
  return removed;
}

void Replace(std::string_view name, std::string_view bytes) {
  if (IoFailure f = TryReplace(name, bytes)) FatalIo(f.operation, Resolve(name), f.err);
}

IoFailure TryWriteAt(std::string_view name, uint64_t offset, std::string_view bytes) {
  return TryWriteOrAppend(Resolve(name), O_WRONLY, offset, bytes, true);
}

void WriteAt(std::string_view name, uint64_t offset, std::string_view bytes) {
  if (IoFailure f = TryWriteAt(name, offset, bytes)) FatalIo(f.operation, Resolve(name), f.err);
}

void Append(std::string_view name, std::string_view bytes) {
  const std::string file = Resolve(name);
  if (IoFailure f = TryWriteOrAppend(file, O_WRONLY | O_APPEND, 0, bytes, false))
    FatalIo(f.operation, file, f.err);
}

std::string IoErrorText(const IoFailure& f, std::string_view file) {
  return IoErrorMessage(f.operation, file, f.err);
}

void CreateEmpty(std::string_view name) { Replace(name, {}); }

std::vector<std::string> SplitLines(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == 26) bytes.remove_suffix(1);
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    // A CR at the very end is the first half of a line end cut short.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> Find(std::string_view pattern) {
  const PathParts parts = SplitPath(pattern);
  std::vector<std::string> names;
  bool opened = ForEachEntry(parts.dir, [&](const dirent* entry) {
    std::string_view candidate = entry->d_name;
    // No 8.3 name starts with a dot: these are ".", ".." and hidden files
    // (the temporaries of Replace among them).
    if (candidate.empty() || candidate[0] == '.') return false;
    if (MatchesPattern(parts.entry, candidate) && IsRegularEntry(parts.dir, entry))
      names.push_back(parts.prefix + std::string(candidate));
    return false;
  });
  if (!opened) {
    if (parts.dir == ".") FatalIo("read directory", ".", errno);
    return {};
  }
  return names;
}

std::vector<std::string> FindAll(std::string_view pattern) {
  const PathParts parts = SplitPath(pattern);
  std::vector<std::string> names;
  bool opened = ForEachEntry(parts.dir, [&](const dirent* entry) {
    if (MatchesPattern(parts.entry, entry->d_name)) names.push_back(parts.prefix + entry->d_name);
    return false;
  });
  if (!opened) {
    if (parts.dir == ".") FatalIo("read directory", ".", errno);
    return {};
  }
  return names;
}

uint64_t FreeSpace() {
  struct statvfs vfs{};
  if (statvfs(".", &vfs) != 0) FatalIo("free space", ".", errno);
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

int TryRemove(std::string_view name) {
  const std::string file = Resolve(name);
  if (unlink(file.c_str()) != 0) return errno;
  SyncDirectory(SplitPath(file).dir);
  return 0;
}

int TryRename(std::string_view from, std::string_view to) {
  const std::string source = Resolve(from);
  // The target is resolved too: renaming to X.OLD over an x.old must not
  // leave two files that differ only in case.
  const std::string target = Resolve(to);
  if (rename(source.c_str(), target.c_str()) != 0) return errno;
  SyncDirectory(SplitPath(target).dir);
  if (SplitPath(source).dir != SplitPath(target).dir) SyncDirectory(SplitPath(source).dir);
  return 0;
}

void Remove(std::string_view name) {
  if (int err = TryRemove(name)) FatalIo("delete", std::string(name), err);
}

void Rename(std::string_view from, std::string_view to) {
  if (int err = TryRename(from, to)) FatalIo("rename", std::string(from), err);
}

SharedDataPlaces sharedData;

void ResetSharedData() { sharedData = SharedDataPlaces{}; }

const std::vector<std::string>& SharedDataDirs() {
  if (sharedData.known) return sharedData.dirs;
  sharedData.known = true;
  // The binary is bin/NAME when installed and NAME/NAME in the build tree:
  // in both, its directory's parent holds share/korvant.
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      std::string dir = exe.substr(0, slash);
      size_t up = dir.rfind('/');
      if (up != std::string::npos) sharedData.dirs.push_back(dir.substr(0, up) + "/share/korvant");
    }
  }
#ifdef KORVANT_DATA_DIR
  if (std::find(sharedData.dirs.begin(), sharedData.dirs.end(), KORVANT_DATA_DIR) == sharedData.dirs.end())
    sharedData.dirs.push_back(KORVANT_DATA_DIR);
#endif
  return sharedData.dirs;
}

std::string SharedDataFile(std::string_view name) {
  for (const std::string& dir : SharedDataDirs()) {
    std::string path = dir + "/" + std::string(name);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

}  // namespace console::platform::files
