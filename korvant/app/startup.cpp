#include "korvant/app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/dialog.h"
#include "console/namelist.h"
#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "console/platform/screen.h"
#include "console/platform/shiftflags.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/engine/voice/voice.h"
#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "korvant/app/dupecheck.h"
#include "korvant/app/editors.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/filefaults.h"
#include "korvant/data/devicesfile.h"
#include "korvant/state/bandlog.h"
#include "korvant/data/logfile.h"
#include "korvant/state/contest.h"
#include "korvant/state/loglock.h"
#include "korvant/app/logwindow.h"
#include "korvant/data/clockfile.h"
#include "korvant/data/notebook.h"
#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/app/netlink.h"
#include "korvant/app/radiolink.h"
#include "korvant/app/resetlogger.h"
#include "korvant/app/setupscreen.h"
#include "korvant/state/notebook.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/app/statisticspanel.h"
#include "korvant/engine/keyer/devicechoice.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/engine/keyer/ticks.h"
#include "korvant/app/tickcells.h"
#include "korvant/app/commands.h"
#include "korvant/app/quit.h"
#include "korvant/app/setupfile.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

namespace {

namespace cp = console::platform;
namespace files = console::platform::files;

constexpr uint8_t kFrameAttr = 0x07;
constexpr uint8_t kHeaderAttr = 0x0B;
constexpr int kMaxNameLength = 8;

constexpr const char* kUsage =
    "Usage: korvant [CONTEST]\n"
    "The VHF/UHF contest logger. CONTEST is the base name (1-8 characters) of the\n"
    "contest's files in the current directory; without it korvant lists the\n"
    "contests there and asks for one.\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "Esc at the name prompt ends korvant without writing a file.\n";
constexpr const char* kUsageLine = "usage: korvant [--help | --version] [CONTEST]";

// Start-up steps 1 to 5: every flag and counter to its start value, the
// database loaded, then the QSO table in the memory that is left.
void ResetRunState() {
  cp::ClearCapsLock();
  ResetLogger();
  StartDatabase();
  console::FlushKeyboard();
  CreateRecordTable();
}

// Step 6 without a name on the command line: the list of contests, then
// the prompt until a valid base name is typed. Esc is the way out for one
// who started the logger by mistake: nothing has been written yet.
std::optional<std::string> AskContestName() {
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(0x07);
  cp::ClearWindow();
  cp::WriteText("\r\n");
  int row = console::ShowNameList({5, 3, 73, " ARCHIVED CONTEST FILES ", 11, 10, true}, files::Find("*.PAR"));
  console::WindowState dialog;
  console::SaveWindowState(dialog);
  std::string name;
  do {
    cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
    cp::SetTextAttr(0x07);
    const std::string prompt = "Enter file name (max. 8 char) : ";
    cp::GotoXY(5, row);
    cp::WriteText(prompt);
    bool escaped = false;
    name = console::EditLine(5 + static_cast<int>(prompt.size()), row, kMaxNameLength, "", &escaped);
    if (escaped) break;
  } while (!console::IsValidBaseName(name));
  console::RestoreWindowState(dialog);
  console::CloseDialog();
  if (!console::IsValidBaseName(name)) return std::nullopt;
  return console::UpCaseText(name);
}

void DrawLogHeader() {
  const std::string_view header = kLogHeaderLine;
  for (size_t i = 0; i < header.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(header[i]);
    cp::CellAt(3 + static_cast<int>(i), 8) = cp::Cell{ch, ch == 0xCD ? kFrameAttr : kHeaderAttr};
  }
}

// One writer per band log: a log that another process holds, or one that is
// no file at all, ends the start before any file is touched. A log that
// cannot be opened yet (a link to nowhere) is told with the other start
// problems and taken at the first store.
void TakeStartLock() {
  std::string log = CurrentLogFileName();
  if (!IsRegularOrMissing(log)) cp::Fatal(*LogFileRefusal(log));
  std::optional<std::string> refusal = TakeLogLock(log);
  if (refusal && !LogFileRefusal(log)) cp::Fatal(*refusal);
}

// The one way out of a run that has its screen, whatever ended it: the last
// picture shown, then the keying lines released before the terminal is
// given back (the exit guards would do the same, but only after the other
// exit handlers), then the status for main().
int LeaveRun(int status) {
  cp::Present();
  cp::ReleaseAndRestore();
  return status;
}

void OrderlyEndHook() {
  // Nobody is there to answer a question about a file that failed.
  fileFaults.unattended = true;
  CommitTypedField();
  SaveEverything();
  // Run from a key wait anywhere in the program: no caller is left to hand
  // the end up to.
  std::exit(LeaveRun(0));
}

}  // namespace

std::optional<std::string> ContestNameFromArgument(std::string_view argument) {
  // Cut to eight bytes, a UTF-8 character would be split: such a name can
  // be no 8.3 file name anyway.
  for (char c : argument)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  std::string name = console::UpCaseText(argument.substr(0, kMaxNameLength));
  if (!console::IsValidBaseName(name)) return std::nullopt;
  return name;
}

void ShowLoadNotice(const LoadResult& loaded) {
  if (!NeedsNotice(loaded)) return;
  console::WindowState saved;
  console::SaveWindowState(saved);
  console::ShowMessageBox(40, 11, LoadNotice(loaded, CurrentLogFileName()), console::kBoxTitleAttr);
  console::ReadKeyCode();
  console::CloseDialog();
  console::RestoreWindowState(saved);
}

void DrawLogFrame() {
  cp::SetWindow(1, 1, cp::kColumns, cp::kRows);
  cp::SetTextAttr(0x07);
  cp::ClearWindow();
  console::PutText(1, 9, "\xC9" + std::string(59, '\xCD') + "\xBB", kFrameAttr);
  for (int row = 10; row <= 17; ++row) {
    console::PutText(1, row, "\xBA", kFrameAttr);
    console::PutText(61, row, "\xBA", kFrameAttr);
  }
  console::PutText(1, 18, "\xC8" + std::string(59, '\xCD') + "\xBC", kFrameAttr);
  DrawLogHeader();
  OpenLogWindow();
  cp::ClearWindow();
}

void DrawMainScreen() {
  StatusPanel(keyerSettings.keyingPortName, setupFiles.inUse);
  DrawStatisticsPanel();
}

bool StartContest(const std::string& name, const std::vector<std::string>& notices) {
  // What a kill in the middle of a save left: hidden, but it fills the disk.
  files::RemoveStaleTemporaries();
  contest.bandIndex = 2;
  contest.baseName = name;
  if (!files::Exists(ParameterFileName(name))) {
    if (!RunContestSetup(name)) return false;
    entry.newContestFlag = true;
  }
  DrawLogFrame();
  // A FIFO would block the read for ever.
  if (!IsRegularOrMissing(ParameterFileName(name)))
    cp::Fatal(ParameterFileName(name) + " is not a regular file: it cannot be a parameter file");
  if (ReadParameters(contest)) {
    SetActivityTicks(contest.activityTicks);
    TakeStartLock();
    if (files::Exists(CurrentLogFileName())) {
      LoadResult loaded = LoadLog();
      CountLoadedLog();
      ShowLastLines();
      ShowLoadNotice(loaded);
    }
  }
  LoadStartSetup();
  ReadNotebook(contest.baseName, notebook);
  DuplicateCheck("", false);
  UseKeyingPort(contest.cwPortAddress);
  StartRadioLink();
  InstallVoiceKeyer();
  UseKeyerSettings(cp::settings);
  StartNetworkLink();
  DrawMainScreen();
  ShowSetupLimits(kDefaultSetupName);
  std::vector<std::string> problems = notices;
  for (std::string& p : StartProblems()) problems.push_back(std::move(p));
  ShowProblems(problems);
  if (entry.newContestFlag) RunCallFieldCommand("HELP");
  OpenLogWindow();
  ShowTickCells();
  InstallTicks();
  QsoRecord& r = Qso(qsoTable.currentNumber);
  SetText(r.rstSent, DefaultReport(qsoTable.modeIndex));
  SetText(r.rstRcvd, DefaultReport(qsoTable.modeIndex));
  if (entry.newContestFlag) ClockDialog();
  entry.editorsEnabled = true;
  cp::CellAt(4, 17).ch = 'X';
  OpenLogWindow();
  return true;
}

int RunKorvant(int argc, char** argv, void (*startScreen)()) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("korvant %s\n", kVersion);
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {  // no option but these two: not a contest named "-X"
    std::fprintf(stderr, "korvant: unknown option %s (%s)\n", argv[1], kUsageLine);
    return 2;
  }
  cp::InstallExitGuards();
  UseDevicesFile();
  startScreen();
  std::vector<std::string> notices;
  if (std::optional<std::string> clock = LoadClockCorrection()) notices.push_back(*clock);
  ResetRunState();
  std::optional<std::string> name;
  if (argc > 1) name = ContestNameFromArgument(argv[1]);
  if (!name) name = AskContestName();
  if (!name) return LeaveRun(0);
  if (!StartContest(*name, notices)) return LeaveRun(0);
  cp::SetOrderlyEndHook(OrderlyEndHook);
  EntryLoop();
  SaveEverything();
  return LeaveRun(0);
}

}  // namespace korvant
