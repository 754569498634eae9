/*
 * Gathers trouble with the contest's files and devices as lines of text and shows it in a centred
 * box. The start-up list is built from refusal texts, which are empty or absent when nothing is
 * wrong. A write during the contest takes another path: ReplaceOrAsk hands it to WriteOrAsk, which
 * calls AskRetry after a failure unless fileFaults.unattended is set. Both boxes save the window
 * state before opening and restore it after closing, so the caller can go on drawing where it was.
 */
#include "korvant/app/filefaults.h"

#include <algorithm>
#include <cstring>

#include "console/dialog.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/platform/settings.h"
#include "console/window.h"
#include "korvant/data/locator.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"

namespace korvant {

FileFaultState fileFaults;
void ResetFileFaults() { fileFaults = FileFaultState{}; }

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

// With two more cells on each side, 76 characters make a box of exactly 80 columns, from column 1
// to 80.
constexpr size_t kMaxLine = 76;

// Why a write to the path would be refused ("" when it would not).
std::string WriteRefusal(const std::string& path) {
  if (int err = files::WriteDenied(path); err != 0) return std::strerror(err);
  return {};
}

// Lines longer than the box wraps at a blank (or, without one, cut hard).
std::vector<std::string> Wrapped(const std::vector<std::string>& text) {
  std::vector<std::string> lines;
  for (std::string_view rest : text) {
    while (rest.size() > kMaxLine) {
      // The search starts at index 76, so a blank right after 76 full characters still counts. A
      // blank at index 0 would only give an empty line, hence the hard cut in that case.
      size_t cut = rest.rfind(' ', kMaxLine);
      if (cut == std::string_view::npos || cut == 0) cut = kMaxLine;
      lines.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
      if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    // An empty entry skips the loop and stays as a blank spacer line.
    lines.emplace_back(rest);
  }
  return lines;
}

void OpenBox(const std::vector<std::string>& text) {
  const std::vector<std::string> lines = Wrapped(text);
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, std::min<size_t>(line.size(), kMaxLine));
  // frame, blank, the text, blank, frame: centred on column 40
  int cells = static_cast<int>(width) + 4;
  // A width of 20 gives 24 cells, columns 29 to 52; three lines of text put the frame on rows 10
  // and 14.
  int left = 41 - cells / 2;
  int rows = static_cast<int>(lines.size());
  console::OpenDialog(left, 10, left + cells - 1, 11 + rows, "", console::kBoxTitleAttr, console::kBoxFrameAttr);
  cp::SetTextAttr(console::kBoxTitleAttr);
  cp::ClearWindow();
  for (int i = 0; i < rows; ++i)
    console::PutText(2, i + 1, lines[static_cast<size_t>(i)], console::kBoxTitleAttr);
}

}  // namespace

std::optional<std::string> LogFileRefusal(std::string_view fileName) {
  std::string file = files::Resolve(fileName);
  switch (files::KindOf(file)) {
    case files::Kind::DanglingLink: return file + " is a symbolic link to a missing file";
    case files::Kind::Other: return file + " is not a regular file: it cannot be a log";
    case files::Kind::Missing:
    case files::Kind::Regular: break;
  }
  return std::nullopt;
}

// A link to a missing file passes this looser test, although LogFileRefusal turns it down.
bool IsRegularOrMissing(std::string_view fileName) { return files::KindOf(fileName) != files::Kind::Other; }

std::vector<std::string> StartProblems() {
  std::vector<std::string> problems = WritabilityProblems();
  if (!IsValidLocator(contest.ownLocator))
    problems.push_back("Own locator \"" + contest.ownLocator.substr(0, 20) +
                       "\" is not valid: no distance, so every score would be 0.");
  // Settings are loaded before the messages are taken, so that what loading reports can still join
  // the list.
  cp::LoadSettings();
  for (const std::string& message : cp::TakeDeviceMessages()) problems.push_back(message);
  return problems;
}

std::vector<std::string> WritabilityProblems() {
  std::vector<std::string> problems;
  if (std::string why = WriteRefusal("."); !why.empty())
    problems.push_back("The contest directory cannot be written: " + why);
  for (const std::string& name : {ParameterFileName(contest.baseName), CurrentLogFileName()}) {
    std::string file = files::Resolve(name);
    if (auto refusal = LogFileRefusal(file)) {
      problems.push_back(*refusal);
      // One line per file is enough, and the write test below is kept to regular files.
      continue;
    }
    // A missing file is no problem in itself.
    if (!files::Exists(file)) continue;
    if (std::string why = WriteRefusal(file); !why.empty())
      problems.push_back(file + " cannot be written: " + why);
  }
  return problems;
}

void ShowProblems(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  console::WindowState saved;
  console::SaveWindowState(saved);
  std::vector<std::string> box;
  for (const std::string& line : lines) box.push_back(line);
  box.emplace_back("");
  box.emplace_back("Press a key to go on.");
  OpenBox(box);
  console::ReadKeyCode();
  console::CloseDialog();
  console::RestoreWindowState(saved);
}

bool AskRetry(std::string_view failure, std::string_view otherwise) {
  console::WindowState saved;
  console::SaveWindowState(saved);
  OpenBox({std::string(failure), "", "Enter: try again    Esc: " + std::string(otherwise)});
  uint16_t code = 0;
  // Keys other than Enter and Esc are read and dropped while the box stays open.
  do code = console::ReadKeyCode();
  while (code != cp::key::Enter && code != cp::key::Esc);
  console::CloseDialog();
  console::RestoreWindowState(saved);
  return code == cp::key::Enter;
}

bool ReplaceOrAsk(std::string_view fileName, std::string_view bytes, std::string_view otherwise) {
  return WriteOrAsk(
      [&]() -> std::optional<std::string> {
        // A failure tests as true, and its text names the resolved path. Each retry writes the
        // same bytes again, so the views must stay valid until the operator has answered.
        if (files::IoFailure f = files::TryReplace(fileName, bytes)) return files::IoErrorText(f, files::Resolve(fileName));
        return std::nullopt;
      },
      otherwise);
}

}  // namespace korvant
