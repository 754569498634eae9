// Files of the current directory with the PC's rules: 8.3 names found
// without regard to case (opening A.DAT finds a.dat), created as the programs
// name them. A file written anew goes to a temporary file that is synced and
// renamed over the old one; a positioned write is synced before it returns,
// so that a power cut at a portable site loses at most what was being
// written. Every operation is checked: unless a call says it returns the
// error, a failure ends the program through FatalIo (fatal.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::platform::files {

// The name on disk that the program's name refers to: an existing entry of
// the current directory that matches it without regard to case, else the
// name as given.
std::string Resolve(std::string_view name);
bool Exists(std::string_view name);
// True when both names stand for one existing file (the same device and
// inode): "./X", another case of the name, a hard or symbolic link alike.
bool SameFile(std::string_view a, std::string_view b);
// File size in bytes; nullopt when missing.
std::optional<uint64_t> Size(std::string_view name);
// What a name stands for, links followed. A symbolic link to nothing is told
// apart from a missing name: a file created through it would land elsewhere.
enum class Kind { Missing, Regular, Other, DanglingLink };
Kind KindOf(std::string_view name);
// 0 when the process may write the file or directory (its effective ids
// asked, as the write would be), else the errno value that says why not.
int WriteDenied(std::string_view name);

// Whole contents; nullopt when the file does not exist. Only a regular file
// is read, and only up to maxBytes: a device, a pipe or a runaway file in
// place of a data file is refused (the error says why) instead of being
// read until memory runs out. Each reader passes the most its format can
// hold; the default is for files without a format of their own.
inline constexpr uint64_t kAnyFileMaxBytes = uint64_t{64} << 20;
std::optional<std::string> ReadAll(std::string_view name, uint64_t maxBytes = kAnyFileMaxBytes);
// The bound of the short text files of a few lines each (parameters, set-up
// and operator files, the EDI header, the device settings): their lines are
// cut on reading, so no line length is wrong, but none the programs write
// comes near 4 KB.
inline constexpr uint64_t kShortTextMaxBytes = uint64_t{64} << 10;
// Writes the file anew through a synced temporary file and a rename. The
// temporary is the hidden ".<name>.<pid>@<host>.<n>.tmp" beside the file.
void Replace(std::string_view name, std::string_view bytes);
// Removes the temporaries of Replace in the current directory that a
// process of this host left when it was killed (its number no longer
// runs); those of a running process or of another host are kept. Returns
// how many went.
int RemoveStaleTemporaries();
// Writes bytes at the offset, creating the file when missing; synced.
void WriteAt(std::string_view name, uint64_t offset, std::string_view bytes);

// What failed in a write that returns its error instead of ending the
// program: the errno value (0: nothing failed) and the operation.
struct IoFailure {
  int err = 0;
  const char* operation = "";
  explicit operator bool() const { return err != 0; }
};
// "I/O error <code> (<os text>) in <operation> of <file>", as FatalIo says it.
std::string IoErrorText(const IoFailure& f, std::string_view file);
// Replace and WriteAt for the writes a running contest must survive (a full
// disk, a file made read-only): the old file stays as it was.
IoFailure TryReplace(std::string_view name, std::string_view bytes);
IoFailure TryWriteAt(std::string_view name, uint64_t offset, std::string_view bytes);
// ReadAll for a file the program can do without: nullopt when it is missing
// (failure empty) or cannot be read or is refused (failure set).
std::optional<std::string> TryReadAll(std::string_view name, IoFailure& failure,
                                      uint64_t maxBytes = kAnyFileMaxBytes);
// Appends bytes, creating the file when missing; synced.
void Append(std::string_view name, std::string_view bytes);
// Creates an empty file (or empties one); synced.
void CreateEmpty(std::string_view name);

// Text: lines end in CR LF; reading also takes a lone LF. A last line
// without a line end still counts; a ^Z (26) at the very end is dropped.
std::vector<std::string> SplitLines(std::string_view bytes);
std::string JoinLines(const std::vector<std::string>& lines);  // each + CR LF

// Names matching a pattern with * and ? (as DIR *.PAR), without regard to
// case, in directory order; regular files only.
std::vector<std::string> Find(std::string_view pattern);
// Every entry matching the pattern, of any kind, the dot names ("." and
// ".." among them) included, in directory order.
std::vector<std::string> FindAll(std::string_view pattern);
// Bytes free on the file system of the current directory.
uint64_t FreeSpace();

// These return 0 or the errno value and leave the decision to the caller.
int TryRemove(std::string_view name);
int TryRename(std::string_view from, std::string_view to);
// Checked forms: a failure is fatal.
void Remove(std::string_view name);
void Rename(std::string_view from, std::string_view to);

// The suite's read-only data that ships with the programs (the country
// table): share/korvant beside the bin/ the running program was started
// from, which holds for an installed tree whatever its prefix and for the
// build tree, then the directory of the install prefix the build was
// configured with. Tests name their own places.
struct SharedDataPlaces {
  std::vector<std::string> dirs;
  bool known = false;  // false: worked out on first use
};
extern SharedDataPlaces sharedData;
void ResetSharedData();
const std::vector<std::string>& SharedDataDirs();
// The path of the shared data file of that name in the first of those
// directories that has it; "" when none has.
std::string SharedDataFile(std::string_view name);

}  // namespace console::platform::files
