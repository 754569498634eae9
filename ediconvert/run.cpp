#include "ediconvert/run.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "console/dialog.h"
#include "console/namelist.h"
#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "ediconvert/convert.h"
#include "ediconvert/edifile.h"
#include "ediconvert/form.h"
#include "korvant/data/logfile.h"
#include "korvant/data/country.h"
#include "korvant/data/version.h"

namespace ediconvert {

RunState run;

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;
namespace key = console::platform::key;

constexpr int kMaxNameLength = 12;
constexpr std::string_view kAborted = "Program aborted by user...";

constexpr const char* kUsage =
    "Usage: ediconvert\n"
    "Turns the log of one band of a korvant contest (for example MYLOG.144) into\n"
    "a REG1TEST EDI file, with the header filled in on a form that HEADER.DAT can\n"
    "keep for the next contest. Run it in the contest's directory; it asks for the\n"
    "names of the log and of the new file. The countries come from EU_CTY.DAT\n"
    "there, else from the one installed with the programs.\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n";
constexpr const char* kUsageLine = "usage: ediconvert [--help | --version]";

std::string Missing(std::string_view name) { return "File " + std::string(name) + " missing - program terminated!"; }

RunEnd End(RunEnd end, std::string message) {
  console::ResetDialogStack();
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(0x07);
  cp::ClearWindow();
  cp::WriteText(message);
  console::SetCursorNormal();
  run.endMessage = std::move(message);
  return end;
}

// A prompt at column 5 of a row of the dialog and the name typed behind it.
std::string AskName(int row, std::string_view prompt) {
  cp::GotoXY(5, row);
  cp::WriteText(prompt);
  return console::EditLine(5 + static_cast<int>(prompt.size()), row, kMaxNameLength, "");
}

void WriteLine(int row, std::string_view text) {
  cp::GotoXY(1, row);
  cp::ClearToLineEnd();
  cp::WriteText(text);
}

// A name that leads out of the directory, or is the directory itself.
bool NamesAnotherDirectory(std::string_view name) {
  return name.find('/') != std::string_view::npos || name == "." || name == "..";
}

// The name of the new file, or nothing when the operator gave up (an
// empty name, or N at the overwrite question). The file goes into this
// directory, as every file of the programs does. The log itself is never
// offered for overwriting, under whatever name or link it is typed: the
// EDI file would replace it; nor is a name that is not a file.
std::optional<std::string> AskEdiName(int row) {
  for (;;) {
    std::string name = AskName(row, "Enter name of the new edi-file: ");
    if (name.empty()) return std::nullopt;
    if (NamesAnotherDirectory(name)) {
      WriteLine(row + 1, "    File name " + name + " not allowed ! Choose another name");
      continue;
    }
    if (files::SameFile(name, run.logName)) {
      WriteLine(row + 1, "    File " + name + " is the log itself ! Choose another name");
      continue;
    }
    if (!files::Exists(name)) return name;
    // A directory of that name would fail only after the form was filled in.
    if (files::Find(name).empty()) {
      WriteLine(row + 1, "    " + name + " is no file ! Choose another name");
      continue;
    }
    WriteLine(row + 1, "    File " + name + " exists ! Overwrite ? Y/N");
    uint16_t answer = console::ReadKeyCode();
    if (answer == 'N' || answer == 'n' || answer == key::Enter) return std::nullopt;
    return name;
  }
}

// Which table counts the countries: the directory's own or the shared one.
void ShowCountryFile(int row) {
  constexpr std::size_t kRoom = 56;  // of the 72 columns behind the label
  std::string path = countryTable.file;
  if (path.find('/') == std::string::npos) path += " of this directory";
  if (path.size() > kRoom) path = "..." + path.substr(path.size() - (kRoom - 3));
  cp::GotoXY(5, row);
  cp::WriteText("Countries from " + path);
}

void ShowConvertNotice() {
  if (!NeedsNotice(storage)) return;
  console::ShowMessageBox(40, 11, ConvertNotice(storage, run.logName), console::kBoxTitleAttr);
  console::ReadKeyCode();
  console::CloseDialog();
}

}  // namespace

RunEnd RunConversion() {
  run = RunState{};
  console::ResetDialogStack();
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(0x07);
  cp::ClearWindow();
  std::optional<korvant::CountryTable> table = korvant::ReadCountryTable();
  if (!table) return End(RunEnd::CountryFileMissing, Missing(korvant::kCountryFileName));
  countryTable = std::move(*table);

  const int row = console::ShowNameList({5, 4, 77, " ARCHIVED FILES ", 11, 10, false}, files::FindAll("*.*"));
  console::OpenDialog(2, 2, 79, row + 6, " LOG-TO-EDI CONVERTOR v 1.0 ", 11, 15);
  ShowCountryFile(row + 3);
  run.logName = AskName(row, "Enter file name (max. 8 char) : ");
  // Read once, now: what is converted is the log as it was named.
  std::optional<std::string> log = run.logName.empty() ? std::nullopt : files::ReadAll(run.logName, korvant::kMaxLogFileBytes);
  if (!log) {
    countryTable = korvant::CountryTable{};
    return End(RunEnd::LogMissing, Missing(run.logName));
  }
  std::optional<std::string> ediName = AskEdiName(row + 1);
  if (!ediName) {
    countryTable = korvant::CountryTable{};
    return End(RunEnd::Aborted, std::string(kAborted));
  }
  run.ediName = *ediName;
  console::CloseDialog();
  console::CloseDialog();

  SetUpStorage(StorageCapacity());
  ConvertLog(*log);
  countryTable = korvant::CountryTable{};
  ShowConvertNotice();

  if (RunHeaderForm(run.header) == FormEnd::Aborted) return End(RunEnd::Aborted, std::string(kAborted));
  WriteEdiFile(run.ediName, run.header, storage);
  return End(RunEnd::Saved, "EDI-log saved in " + console::UpCaseText(run.ediName) + " file...");
}

int RunEdiConvert(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ediconvert %s (LOG-TO-EDI CONVERTOR v %s)\n", korvant::kVersion, kVersion);
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {
    std::fprintf(stderr, "ediconvert: unknown option %s (%s)\n", argv[1], kUsageLine);
    return 2;
  }
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  cp::InstallExitGuards();
  cp::StartTerminal();
  RunEnd end = RunConversion();
  cp::StopTerminal();
  // The program's screen goes away with the terminal's; its last words stay
  // below the command, as they did on the PC.
  std::printf("%s\n", run.endMessage.c_str());
  return end == RunEnd::CountryFileMissing || end == RunEnd::LogMissing ? 1 : 0;
}

}  // namespace ediconvert
