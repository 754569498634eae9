// Contest files that cannot be written. They are looked for at start, so
// that the operator hears of them before the first QSO is typed, and a
// write that fails during the contest is told in a box instead of ending
// the program: what was typed stays, and the operator retries once there
// is room again.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

struct FileFaultState {
  // The program ends on a signal or a lost terminal: nobody can answer a
  // question, so a failed write is reported on the way out instead.
  bool unattended = false;
};
extern FileFaultState fileFaults;
void ResetFileFaults();

// Why the named file cannot serve as a contest file: it is no regular file
// (a FIFO would block the read for ever), or a symbolic link to a missing
// file. nullopt when it is a regular file or missing.
std::optional<std::string> LogFileRefusal(std::string_view fileName);
bool IsRegularOrMissing(std::string_view fileName);
// One line for each contest file or directory a write would fail on: the
// current directory, the parameter file, the current band's log.
std::vector<std::string> WritabilityProblems();

// What start-up tells the operator before the first QSO: the files a write
// would fail on, an own locator no distance can be reckoned from, and the
// problems DEVICES.CFG and the devices reported.
std::vector<std::string> StartProblems();

// A box with the lines (longer ones wrapped at 76 characters) that stays
// until a key.
void ShowProblems(const std::vector<std::string>& lines);
// The failure and the choice: true when the operator asked to try again
// (Enter), false for Esc; `otherwise` says what Esc does.
bool AskRetry(std::string_view failure, std::string_view otherwise);
// Runs the write until it succeeds or the operator gives it up; false when
// given up. Unattended, one failure gives up at once.
template <typename Write>
bool WriteOrAsk(Write write, std::string_view otherwise, std::string* failed = nullptr) {
  for (;;) {
    std::optional<std::string> failure = write();
    if (!failure) return true;
    if (failed) *failed = *failure;
    if (fileFaults.unattended || !AskRetry(*failure, otherwise)) return false;
  }
}

// files::Replace for a write during the contest: a failure is told and may
// be tried again; false when the operator went on without the file.
bool ReplaceOrAsk(std::string_view fileName, std::string_view bytes, std::string_view otherwise = "go on without it");

}  // namespace korvant
