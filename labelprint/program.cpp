/*
 * Runs the label program from the command line to its exit and draws the main screen.
 * RunLabelprint deals with the options, starts the terminal and calls RunSession; StartUp then
 * leads the user through band, operator and log, and MainLoop repeats without end. KeyLoop carries
 * out the moves in the log window itself and returns other keys as command codes for MainLoop to
 * act on. The session is left through a ProgramEnd, thrown by EndProgram and caught in
 * RunLabelprint. State lives in the globals labelLog, operatorData and labelSettings, which
 * StartUp resets before the first menu.
 */
#include "labelprint/program.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/dialog.h"
#include "console/platform/backend.h"
#include "console/platform/fatal.h"
#include "console/platform/keyboard.h"
#include "console/platform/screen.h"
#include "console/utility.h"
#include "console/window.h"
#include "korvant/data/devicesfile.h"
#include "korvant/data/version.h"
#include "labelprint/labels.h"
#include "labelprint/colours.h"
#include "labelprint/logs.h"
#include "labelprint/operator.h"
#include "labelprint/settings.h"

namespace labelprint {

uint8_t startAttr = 0x07;

namespace {

namespace cp = console::platform;
namespace key = console::platform::key;

constexpr uint8_t kLogAttr = 0x2F;      // white on green
constexpr uint8_t kPreviewAttr = 0x70;  // black on light grey
constexpr uint16_t kAltM = 0x3200;
// The key number is in the high byte, so each further function key adds 0x100: F4 is F1 + 0x300.
// Being constexpr, the function can be used in the case labels of KeyLoop.
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>(key::F1 + (n - 1) * 0x100); }

constexpr const char* kUsage =
    "Usage: labelprint\n"
    "Prints QSL labels from the logger's logs in the current directory: choose\n"
    "the band, the log and the operator data, walk through the log and print the\n"
    "label of each contact to be confirmed on a printer (LPT1 or LPT2 of\n"
    "DEVICES.CFG) or append it to the log's .QSL file. The logs are only read.\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n";
constexpr const char* kUsageLine = "usage: labelprint [--help | --version]";

constexpr std::string_view kSizeItems[] = {
    "A.    1 \"   x 3.5 \"", "B.    1.5 \" x 3.5 \"", "C.    1 \"   x 4 \"",
    "D.    1.5 \" x 4 \"",   "E.    2 \"   x 4 \"",   "F.       ???",
};

// The title panel: the name, then QSL in block characters.
constexpr std::string_view kTitleLines[] = {
    " \xDC\xDC\xDC    \xDC\xDC\xDC   \xDC   ",
    "\xDB   \xDB  \xDB   \xDF  \xDB   ",
    "\xDB   \xDB  \xDF\xDC\xDC\xDC   \xDB   ",
    "\xDB   \xDB  \xDC   \xDB  \xDB   ",
    " \xDF\xDF\xDF \xDF  \xDF\xDF\xDF   \xDF\xDF",
    "   L A B E L S ",
};


void FullScreen() { cp::SetWindow(1, 1, cp::kColumns, cp::kRows); }

// A box of the main screen with its title on the top edge; afterwards the
// current window is its interior, cleared in the attribute.
void Box(int x1, int y1, int x2, int y2, uint8_t colour, std::string_view title, int titleColumn,
         uint8_t interiorAttr) {
  // The coordinates are those of the full screen, but the panel drawn before has left its own
  // window set. Box(1, 1, 79, 11, ...) ends with the window (2,2)-(78,10), the interior of the log
  // box.
  FullScreen();
  cp::SetTextAttr(0x0F);
  console::DrawDoubleBox(x1, y1, x2, y2, colour);
  if (!title.empty()) {
    cp::GotoXY(titleColumn, y1);
    cp::WriteText(title);
  }
  cp::SetWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  cp::SetTextAttr(interiorAttr);
  cp::ClearWindow();
}

// The program's last words: on the screen now, below the command line once
// the terminal is given back.
[[noreturn]] void EndProgram(const std::string& text) {
  FullScreen();
  cp::SetTextAttr(startAttr);
  cp::ClearWindow();
  std::string shown;
  for (char c : text) {
    // The screen gets CR LF; the text that is thrown keeps its plain LF for stdout.
    if (c == '\n') shown += '\r';
    shown += c;
  }
  cp::WriteText(shown);
  console::SetCursorNormal();
  throw ProgramEnd{text};
}

std::string Banner() { return std::string("LABELPRINT ver ") + kVersion; }

void ShowPreview() {
  console::HideCursor();
  cp::SetTextAttr(kPreviewAttr);
  PreviewLabel(true);
  cp::SetTextAttr(kLogAttr);
  console::SetCursorNormal();
}

void SaveScreenKey() {
  console::RunScreenSaver(std::string("KORVANT ver ") + kVersion + "  op." + operatorData.call);
  // Back in the log window's colours: the rows a move draws next are the
  // window's own.
  cp::SetTextAttr(kLogAttr);
}

}  // namespace

void DrawMainScreen() {
  Box(1, 1, 79, 11, 11, "", 0, kLogAttr);

  Box(1, 12, 26, 19, 10, " LABEL SIZE ", 8, 0x0F);
  for (int i = 0; i < 6; ++i) console::WriteHotItem(3, i + 1, kSizeItems[i], 15, 11);

  Box(28, 12, 58, 18, 12, " H E L P ", 39, 0x1A);
  const char* left[] = {"F1 - LOGs", "F2 - SIZE", "F3 - DEVICE", "F4 - SEARCH", "F5 - RPT F4"};
  const char* right[] = {"F6 - PREVIEW", "F7 - USERS", "F8 - BAND"};
  for (int i = 0; i < 5; ++i) {
    cp::GotoXY(2, i + 1);
    cp::WriteText(left[i]);
  }
  for (int i = 0; i < 3; ++i) {
    cp::GotoXY(17, i + 1);
    cp::WriteText(right[i]);
  }

  Box(60, 12, 79, 15, 13, " DEVICE ", 66, 0x0F);
  console::WriteHotItem(5, 1, "A.  PRINTER", 15, 11);
  console::WriteHotItem(5, 2, "B.  FILE   ", 15, 11);

  // The spaced-out name leaves no room for " ver " in the panel's 18 columns.
  Box(60, 16, 79, 25, 10, "", 0, 0x0F);
  console::PutText(2, 1, std::string("K O R V A N T ") + kVersion, 0x0F);
  for (int i = 0; i < 6; ++i) console::PutText(2, i + 2, kTitleLines[i], 0x0F);

  Box(1, 20, 26, 25, 14, " SELECTED ", 9, 0x0C);
  Box(28, 19, 58, 25, 15, " USER`S INFO ON LABEL ", 33, 0x0A);
  ShowOperatorPanel();
}

// Leaves its own window set, the interior of the box at (28,19)-(58,25), so a caller writing
// elsewhere must select a window again. At start-up ChooseOperatorFile calls this before the main
// screen exists; DrawMainScreen therefore shows the panel once more.
void ShowOperatorPanel() {
  const OperatorData& o = operatorData;
  cp::SetWindow(29, 20, 57, 24);
  cp::SetTextAttr(0x0A);
  cp::ClearWindow();
  const std::string lines[] = {"CALL :  " + o.call, "TX   :  " + o.tx, "ANT  :  " + o.ant, "LOC  :  " + o.locator,
                               "NAME :  " + o.name};
  for (int i = 0; i < 5; ++i) {
    cp::GotoXY(3, i + 1);
    cp::WriteText(lines[i]);
  }
}

void StartUp() {
  // Read before the program sets colours of its own, since EndProgram goes back to it.
  startAttr = cp::TextAttr();
  console::ResetDialogStack();
  ResetLabelLog();
  ResetOperatorData();
  ResetLabelSettings();
  FullScreen();
  cp::ClearWindow();
  std::string extension = ChooseBand();
  ListFiles(extension);
  ListFiles("USR");
  ChooseOperatorFile();
  labelSettings.printerCount = CountPrinters();
  FullScreen();
  SetForeground(15);
  cp::ClearWindow();
  TryPrinterDevice();
  DrawMainScreen();
  // ChooseLogFile does nothing with an empty list, so the program ends here rather than going on
  // without a log.
  if (labelLog.logFiles.empty()) StopWithMessage("File not found");
  ChooseLogFile();
  ShowSelectedPanel();
  DrawLogList();
}

uint8_t KeyLoop() {
  LabelLog& g = labelLog;
  uint8_t cmd = command::Nothing;
  cp::GotoXY(kCursorColumn, g.listRow);
  // Codes above 10 other than Quit keep the loop running; the others go back to MainLoop. Nothing
  // has to be such a code, or no key would be read at all. A key without a case leaves cmd as it
  // was, so the loop simply goes on.
  while (cmd > 10 && cmd != command::Quit) {
    uint16_t code = console::ReadKeyCode();
    if (code < 256) code = static_cast<uint16_t>(std::toupper(code));
    // Counted anew for each key because F1 can load another log.
    const int count = QsoCount();
    switch (code) {
      case key::Esc: cmd = command::Quit; break;
      case key::Enter: cmd = command::Print; break;
      case FunctionKey(1):
        ChooseLogFile();
        DrawLogList();
        cmd = command::MovedPage;
        break;
      case FunctionKey(2): cmd = command::Size; break;
      case FunctionKey(3): cmd = command::Device; break;
      case FunctionKey(4): cmd = command::Search; break;
      case FunctionKey(5): cmd = command::RepeatSearch; break;
      case FunctionKey(6):
        if (count > 0) ShowPreview();
        cmd = command::PreviewDone;
        break;
      case FunctionKey(7): cmd = command::OperatorFile; break;
      case FunctionKey(8): cmd = command::Band; break;
      case key::Up:
        // The moves leave the bounds to this switch. In an empty log currentQso and count are both
        // 0, so neither the backward nor the forward tests let a move through.
        if (g.currentQso > 1) {
          OneBack();
          cmd = command::Moved;
        }
        break;
      case key::Down:
        if (g.currentQso < count) {
          OneForward();
          cmd = command::Moved;
        }
        break;
      case key::PgUp:
        if (g.currentQso > 1) {
          PageBack();
          cmd = command::MovedPage;
        }
        break;
      case key::PgDn:
        if (g.currentQso < count) {
          PageForward();
          cmd = command::MovedPage;
        }
        break;
      case key::Home:
        if (g.currentQso > 1) {
          RunBack();
          cmd = command::Moved;
        }
        break;
      case key::End:
        if (g.currentQso < count) {
          RunForward();
          cmd = command::Moved;
        }
        break;
      case kAltM: SaveScreenKey(); break;
      default: break;
    }
  }
  return cmd;
}

void ConfirmPrint() {
  LabelLog& g = labelLog;
  if (QsoCount() == 0) return;
  cp::SetTextAttr(kPreviewAttr);
  PreviewLabel(false);
  cp::SetTextAttr(kLogAttr);
  console::OpenDialog(23, 21, 57, 23, " PRINT ? ", 12, 14);
  cp::ClearWindow();
  console::WriteAt(5, 1, "Print this label ? (Y/N)");
  cp::GotoXY(25, 1);
  uint8_t answer = static_cast<uint8_t>(std::toupper(cp::ReadKey()));
  // The question was opened last and closes first; the second call takes down the preview that
  // PreviewLabel(false) leaves open.
  console::CloseDialog();
  console::CloseDialog();
  SetBackground(0);
  if (answer == 0) {
    cp::ReadKey();  // the extended key's second code
    return;
  }
  if (answer == key::Esc) {
    console::FlushKeyboard();
    return;
  }
  if (answer != key::Enter && answer != 'Y') return;
  cp::SetTextAttr(kLogAttr);
  MarkPrinted(CurrentRecord());
  // The flag fills columns 69-75 in the row of currentQso. Mark and flag are both set before the
  // output starts, for printer and file alike.
  console::WriteField(69, g.listRow, 7, "<-- QSL");
  if (labelSettings.target == OutputTarget::Printer) {
    bool notReady = true;
    // A true result is taken as not ready. The loop stops at the first false one or after three
    // checks, and a beep follows each check, the successful one included. Three failures end the
    // program before PrintLabel is reached.
    for (int tries = 0; tries < 3 && notReady; ++tries) {
      notReady = CheckPrinterReady();
      console::Beep(200, 100);
    }
    if (notReady) EndProgram("Program terminated - printer error !\n");
  }
  PrintLabel();
}

void ConfirmQuit() {
  console::SetCursorBottom();
  console::OpenDialog(23, 15, 64, 17, " EXIT ", 12, 14);
  cp::SetTextAttr(kLogAttr);
  cp::ClearWindow();
  console::WriteAt(2, 1, "  Do you really want to quit ?  (Y/N) ");
  // The text starts in column 2 and its Y is the 34th character, hence column 35.
  cp::GotoXY(35, 1);
  // Whole key codes: the second half of an extended key is no answer.
  uint16_t code = console::ReadKeyCode();
  console::CloseDialog();
  if (code == 'Y' || code == 'y' || code == key::Enter) EndProgram(" " + Banner() + "\n");
}

void StopWithMessage(std::string_view message) { EndProgram(std::string(message) + "\n" + Banner() + "\n"); }

void MainLoop() {
  for (;;) {
    // The command handlers can leave another window, colour or cursor shape behind, so each pass
    // restores those of the log window before KeyLoop places the cursor in it.
    console::SetCursorBlock();
    cp::SetWindow(2, 2, 78, 10);
    cp::SetTextAttr(kLogAttr);
    switch (KeyLoop()) {
      case command::Size:
        ChooseLabelSize();
        ShowSelectedPanel();
        break;
      case command::Device:
        ChooseDevice();
        ShowSelectedPanel();
        break;
      case command::Search: SearchBackward(true); break;
      case command::RepeatSearch: SearchBackward(false); break;
      case command::OperatorFile:
        // Listed again so that a file saved since the last listing appears in the menu.
        ListFiles("USR");
        ChooseOperatorFile();
        break;
      case command::MovedPage: ShowSelectedPanel(); break;
      case command::Band:
        // ChooseLogFile works on the list filled here. If the new band has no logs it does
        // nothing: the log loaded before stays and is drawn again.
        ListFiles(ChooseBand());
        ChooseLogFile();
        DrawLogList();
        // A log of another contest names another label file.
        ShowSelectedPanel();
        break;
      case command::Quit: ConfirmQuit(); break;
      case command::Print: ConfirmPrint(); break;
      default: break;
    }
  }
}

void RunSession() {
  StartUp();
  MainLoop();
}

int RunLabelprint(int argc, char** argv) {
  // Arguments are settled before the terminal starts, so their output goes to the ordinary command
  // line. Help and version return 0, anything else 2: an unknown option gets one line, another
  // word the full usage. Only the first argument is looked at.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("labelprint %s (LABELPRINT ver %s)\n", korvant::kVersion, kVersion);
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {
    std::fprintf(stderr, "labelprint: unknown option %s (%s)\n", argv[1], kUsageLine);
    return 2;
  }
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  cp::InstallExitGuards();
  korvant::UseDevicesFile();
  cp::StartTerminal();
  try {
    RunSession();
  } catch (const ProgramEnd& end) {
    cp::StopTerminal();
    std::fputs(end.text.c_str(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace labelprint
