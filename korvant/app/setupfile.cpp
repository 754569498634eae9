#include "korvant/app/setupfile.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "console/dialog.h"
#include "console/platform/fatal.h"
#include "console/platform/files.h"
#include "korvant/app/filefaults.h"
#include "console/platform/screen.h"
#include "console/platform/timer.h"
#include "console/utility.h"
#include "korvant/data/parameters.h"
#include "korvant/state/contest.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

namespace cp = console::platform;
namespace files = console::platform::files;

SetupFileState setupFiles;
void ResetSetupFiles() { setupFiles = SetupFileState{}; }

namespace {

constexpr int kSetupLines = 21;
constexpr size_t kFlagWidth = 14;   // a flag or mode line is read as text[14]
constexpr size_t kMaxSetupChoices = 20;
// The ranges the keys and commands keep the keyer values in. A hand-edited
// file may hold anything: a speed of 0 would divide by zero, a dot/space
// ratio of -1 gives minutes of element gap with PTT on, a QRQ offset of -30
// keys at 1 WPM.
constexpr int kMinSpeed = 10, kMaxSpeed = 44;  // the speed keys
constexpr int kMaxKeyingSpeed = 60;            // QRQ: speed + offset
constexpr int kMinDotDash = 400, kMaxDotDash = 1200;
constexpr double kMinDotSpace = 0.6, kMaxDotSpace = 1.5;
constexpr int kMinToneHz = 1;  // SOUND: 1 Hz and up
constexpr int32_t kMinCqInterval = 18, kMaxCqInterval = 18 * 99;  // CQCQ1 .. CQCQ99
constexpr size_t kMessageWidth = 35;  // what a message line shows

std::string Flag(bool on) { return on ? "TRUE" : "FALSE"; }
bool ReadFlag(const std::string& line) { return line.substr(0, kFlagWidth) == "TRUE"; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ReadInteger(std::string_view line, T& out) {
  std::string_view s = Trim(line);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

bool ReadReal(std::string_view line, double& out) {
  std::string s(Trim(line));
  if (s.empty()) return false;
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = value;
  return true;
}

// " 1.0000000000E+00": sign or blank, one digit, ten decimals, exponent.
std::string ScientificText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10E", value);
  std::string s = buffer;
  return s[0] == '-' ? s : " " + s;
}

std::string DbaseSetupText(DbaseMode mode) {
  switch (mode) {
    case DbaseMode::AU: return "AU ";
    case DbaseMode::ON: return "ON ";
    case DbaseMode::OFF: return "OFF";
  }
  return "AU ";
}

std::string WithoutExtension(const std::string& name) { return name.substr(0, name.find('.')); }

// Sets the value to the nearest limit when it lies outside them (a real
// that is no number counts as below) and notes its name.
template <typename T>
void Limit(T& value, T low, T high, const char* name, std::vector<std::string>& limited) {
  if (value >= low && value <= high) return;
  value = value > high ? high : low;
  limited.emplace_back(name);
}

// The CQ loop of the file: the keying engine's once read.
struct CqLoopSetting {
  bool on = false;
  int32_t interval = 0;
};

void LimitKeyerValues(KeyerSettings& k, CqLoopSetting& cq, std::vector<std::string>& limited) {
  Limit(k.speedWpm, kMinSpeed, kMaxSpeed, "SPEED", limited);
  Limit(k.qrqOffset, 0, kMaxKeyingSpeed - k.speedWpm, "QRQ", limited);
  Limit(k.sidetoneHz, kMinToneHz, std::numeric_limits<int>::max(), "TONE", limited);
  Limit(k.dotSpaceRatio, kMinDotSpace, kMaxDotSpace, "DOT/SPACE", limited);
  Limit(k.dotDashRatio, kMinDotDash, kMaxDotDash, "DOT/DASH", limited);
  // 0 is the interval of a loop never switched on (the built-in default):
  // CQCQ sets its own before the loop runs.
  if (cq.on || cq.interval != 0) Limit(cq.interval, kMinCqInterval, kMaxCqInterval, "CQCQ", limited);
}

}  // namespace

std::string FormatSetupFile() {
  CqLoopSetting cq;
  {
    console::platform::TimerGuard guard;  // the ticks run the CQ loop
    cq = {keyingState.cqLoopOn, keyingState.cqLoopInterval};
  }
  std::vector<std::string> lines{
      std::to_string(keyerSettings.speedWpm),
      std::to_string(keyerSettings.qrqOffset),
      DbaseSetupText(contest.dbaseMode),
      Flag(cwBuffer.cutNumbers),
      Flag(keyerSettings.sidetoneOn),
      std::to_string(keyerSettings.sidetoneHz),
      Flag(stats.instantCheck),
      ScientificText(keyerSettings.dotSpaceRatio),
      std::to_string(keyerSettings.dotDashRatio),
      Flag(cq.on),
      std::to_string(cq.interval),
  };
  for (const std::string& text : cwBuffer.text) lines.push_back(text);
  return files::JoinLines(lines);
}

bool ParseSetupFile(std::string_view bytes) {
  std::vector<std::string> lines = files::SplitLines(bytes);
  if (lines.size() > kSetupLines) lines.resize(kSetupLines);
  // Everything is read into copies first so that a bad number changes nothing.
  KeyerSettings keyer = KeyerSnapshot();
  CqLoopSetting cq;
  {
    console::platform::TimerGuard guard;
    cq = {keyingState.cqLoopOn, keyingState.cqLoopInterval};
  }
  CwBufferState cw = cwBuffer;
  DbaseMode dbase = contest.dbaseMode;
  bool instantCheck = stats.instantCheck;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    bool ok = true;
    switch (i + 1) {
      case 1: ok = ReadInteger(line, keyer.speedWpm); break;
      case 2: ok = ReadInteger(line, keyer.qrqOffset); break;
      case 3: {
        // Written with a trailing blank ("AU "); a hand-edited file may have lost it.
        std::string_view text = Trim(std::string_view(line).substr(0, kFlagWidth));
        if (auto mode = ParseDbaseMode(text)) dbase = *mode;
        break;
      }
      case 4: cw.cutNumbers = ReadFlag(line); break;
      case 5: keyer.sidetoneOn = ReadFlag(line); break;
      case 6: ok = ReadInteger(line, keyer.sidetoneHz); break;
      case 7: instantCheck = ReadFlag(line); break;
      case 8: ok = ReadReal(line, keyer.dotSpaceRatio); break;
      case 9: ok = ReadInteger(line, keyer.dotDashRatio); break;
      case 10:
        // A loop read as on waits for F1 or CQCQ before it sends.
        cq.on = ReadFlag(line);
        break;
      case 11: ok = ReadInteger(line, cq.interval); break;
      default: cw.text[i - 11] = line.substr(0, kCwMessageMax); break;
    }
    if (!ok) return false;
  }
  std::vector<std::string> limited;
  LimitKeyerValues(keyer, cq, limited);
  setupFiles.limited = std::move(limited);
  keyerSettings = keyer;
  {
    console::platform::TimerGuard guard;  // the ticks run the CQ loop
    keyingState.cqLoopOn = cq.on;
    keyingState.cqLoopInterval = cq.interval;
    if (cq.on) keyingState.cqLoopSuspended = true;
  }
  console::platform::WakeTicks();  // a sleeping timer looks at the loop again
  cwBuffer = cw;
  contest.dbaseMode = dbase;
  stats.instantCheck = instantCheck;
  SetKeyerSpeed(keyerSettings.speedWpm);
  console::FlushKeyboard();  // as a speed change does
  return true;
}

bool SaveSetupFile(std::string_view fileName) { return ReplaceOrAsk(fileName, FormatSetupFile()); }

void ReadSetupFile(std::string_view fileName) {
  std::optional<std::string> bytes = files::ReadAll(fileName, files::kShortTextMaxBytes);
  if (!bytes) cp::FatalIo("reading", fileName, ENOENT);
  // 106 is the PC's "invalid numeric format".
  if (!ParseSetupFile(*bytes)) cp::Fatal("I/O error 106 (invalid numeric format) in reading of " + std::string(fileName));
}

void LoadStartSetup() {
  setupFiles.limited.clear();
  if (files::Exists(kDefaultSetupName)) ReadSetupFile(kDefaultSetupName);
  setupFiles.inUse = std::string(kDefaultSetupName);
}

void ShowSetupLimits(std::string_view fileName) {
  if (setupFiles.limited.empty()) return;
  int x = cp::WhereX(), y = cp::WhereY();
  ShowMessageLine(19, std::string(fileName) + ": values out of range");
  // The names, as many lines as they take, after "set to limit:".
  std::string line = "set to limit:";
  int row = 20;
  for (const std::string& name : setupFiles.limited) {
    if (line.size() + 1 + name.size() > kMessageWidth) {
      ShowMessageLine(row++, line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + name;
  }
  ShowMessageLine(row, line);
  cp::GotoXY(x, y);
}

void WriteDefaultSetupIfMissing() {
  if (!files::Exists(kDefaultSetupName)) SaveSetupFile(kDefaultSetupName);
}

void SaveDefaultSetup() {
  int x = cp::WhereX(), y = cp::WhereY();
  if (SaveSetupFile(kDefaultSetupName)) ShowMessageLine(19, " Start setup saved -> DEFAULT.SET ");
  cp::GotoXY(x, y);
}

void SaveOperatorSetup() {
  int x = cp::WhereX(), y = cp::WhereY();
  console::OpenDialog(45, 3, 72, 5, " SAVE SETUP ", 11, 11);
  cp::ClearWindow();
  cp::WriteText(" OPERATOR : ");
  std::string name = console::EditLine(cp::WhereX(), 1, 8, "");
  console::CloseDialog();
  cp::GotoXY(x, y);
  if (!console::IsValidBaseName(name)) return;
  SaveSetupFile(console::UpCaseText(name) + ".SET");
}

void LoadOperatorSetup() {
  std::vector<std::string> names = files::Find("*.SET");
  if (names.empty()) return;
  if (names.size() > kMaxSetupChoices) names.resize(kMaxSetupChoices);
  int count = static_cast<int>(names.size());
  int x = cp::WhereX(), y = cp::WhereY();
  console::OpenDialog(57, 2, 78, count + 3, " LOAD SETUP ", 14, 12);
  cp::ClearWindow();
  std::string hot;
  for (int i = 1; i <= count; ++i) {
    char letter = static_cast<char>('A' + i - 1);
    hot.push_back(letter);
    console::WriteAt(6, i, std::string(1, letter) + ".  " + WithoutExtension(names[i - 1]));
  }
  uint8_t row = console::MenuPick(4, 1, 24, count, 0, 64, hot);
  console::CloseDialog();
  cp::GotoXY(x, y);
  if (row == console::kMenuEscape) return;
  const std::string& chosen = names[row];
  files::IoFailure unreadable;
  std::optional<std::string> bytes = files::TryReadAll(chosen, unreadable, files::kShortTextMaxBytes);
  // A damaged operator file must not end the program in the middle of a
  // contest: it is refused and the settings stay as they are.
  if (!bytes || !ParseSetupFile(*bytes)) {
    ShowMessageLine(19, " " + chosen + " is damaged - not loaded ");
    cp::GotoXY(x, y);
    return;
  }
  setupFiles.inUse = chosen.substr(0, 12);
  StatusPanel(keyerSettings.keyingPortName, setupFiles.inUse);
  ReturnToLogWindow();
  cp::GotoXY(x, y);
  ShowSetupLimits(chosen);
}

}  // namespace korvant
