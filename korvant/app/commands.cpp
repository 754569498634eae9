/*
 * Matches the text of the call field against a fixed chain of words and runs the first that fits.
 * Some words must fit exactly, while others need only begin the text and take what follows as
 * their argument, cut out by From and read by ReadNumber. Most small commands flip or set a value
 * in state shared with the keyer, the entry loop or the statistics and then redraw its place on
 * the display; larger ones hand over to their own dialogs. Text that nothing claims is returned as
 * a call sign.
 */
#include "korvant/app/commands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "korvant/engine/calldb/calldb.h"
#include "korvant/app/lookup.h"
#include "console/platform/timer.h"
#include "korvant/app/entrystate.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/netlink.h"
#include "korvant/app/qrb.h"
#include "korvant/app/radiolink.h"
#include "korvant/data/qso.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"
#include "korvant/engine/keyer/cwbuffer.h"
#include "korvant/engine/keyer/engine.h"
#include "korvant/engine/keyer/keyersettings.h"
#include "korvant/app/adifexport.h"
#include "korvant/engine/output/adif.h"
#include "korvant/app/sending.h"
#include "korvant/app/help.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/app/printcommand.h"
#include "korvant/app/quit.h"
#include "korvant/app/squares.h"
#include "korvant/app/statuspanel.h"

namespace korvant {

namespace {

constexpr int kSlowTicksPerSecond = 18;
// At 18 ticks a second, 60 ticks last about 3.3 seconds.
constexpr int32_t kDefaultCqInterval = 60;  // slow ticks, shown as 3 sec.
constexpr int kMaxKeyingSpeed = 60;         // base speed + QrqOffset

// A decimal number filling the whole text.
bool ReadNumber(std::string_view text, int& out) {
  // The number must reach the end of the text: "12A" gives false, yet out already holds 12, so
  // callers test the result before using the value. A leading blank or plus sign fails too, while
  // a minus sign is read.
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// substr throws when the position lies beyond the end, so a command typed without its argument
// gets an empty view here instead.
std::string_view From(std::string_view text, size_t position, size_t count = std::string_view::npos) {
  return position < text.size() ? text.substr(position, count) : std::string_view{};
}

// Both reports of the QSO being entered are overwritten on each switch, including any the operator
// had already changed there.
void ToggleAurora() {
  entry.aurora = !entry.aurora;
  QsoRecord& fresh = Qso(qsoTable.newNumber);
  std::string_view report = entry.aurora ? AuroraReport(qsoTable.modeIndex) : DefaultReport(qsoTable.modeIndex);
  SetText(fresh.rstSent, report);
  SetText(fresh.rstRcvd, report);
}

// At most two digits after CQCQ count as seconds: "CQCQ05" gives 5 * 18 = 90 ticks and a counter
// of 85. No number, or zero, gives the default of 60 ticks.
void ToggleCqLoop(std::string_view text) {
  int seconds = 0;
  bool valid = ReadNumber(From(text, 4, 2), seconds);
  int32_t interval = kSlowTicksPerSecond * seconds;
  {
    // The switch, interval and counter change under one guard, so a tick can't find the loop on
    // with the old interval. The display is left until the guard has gone.
    console::platform::TimerGuard guard;  // the slow tick runs the loop
    keyingState.cqLoopOn = !keyingState.cqLoopOn;
    keyingState.cqLoopInterval = valid && interval > 0 ? interval : kDefaultCqInterval;
    keyingState.cqLoopCounter = keyingState.cqLoopInterval - 5;
    if (keyingState.cqLoopOn) keyingState.cqLoopSuspended = false;
  }
  console::platform::WakeTicks();  // a sleeping timer looks at the loop again
  ShowCqLoop();
}

// "SOUND700" sets 700 Hz and turns the tone on. Without a number of at least 1 the tone goes off,
// but sidetoneHz keeps its last value.
void SetSidetone(std::string_view text) {
  int hz = 0;
  if (ReadNumber(From(text, 5), hz) && hz >= 1) {
    keyerSettings.sidetoneHz = hz;
    keyerSettings.sidetoneOn = true;
    UpdatePanelValue(46, 4, std::to_string(hz) + " Hz  ");
  } else {
    keyerSettings.sidetoneOn = false;
    UpdatePanelValue(46, 4, "OFF   ");
  }
}

// QRQ without a number keeps the offset in force.
void SetQrqOffset(std::string_view text) {
  int offset = 0;
  // Two characters are read, so "-5" parses as a number and has to be refused by the test for zero
  // or more.
  if (ReadNumber(From(text, 3, 2), offset) && offset >= 0) {
    keyerSettings.qrqOffset = offset;
    // Base speed and offset together stay within the limit: at 45 WPM, "QRQ20" would make 65, so
    // the offset becomes 15.
    if (keyerSettings.speedWpm + keyerSettings.qrqOffset > kMaxKeyingSpeed) keyerSettings.qrqOffset = kMaxKeyingSpeed - keyerSettings.speedWpm;
  }
  UpdatePanelValue(19, 6, std::to_string(keyerSettings.qrqOffset) + " WPM ");
}

void ShowMemory() {
  // The slot at newNumber is still free, hence the 1 added: with capacity 1000 and newNumber 1,
  // all 1000 are left.
  int left = qsoTable.capacity - qsoTable.newNumber + 1;
  ShowBottomMessage(38, "  Memory available for " + std::to_string(left) + " QSO`s");
}

bool Is(std::string_view text, std::string_view word) { return text == word; }
// substr stops at the end of a shorter text, so "CQ" is simply unequal to "CQCQ".
bool Starts(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

}  // namespace

// The rotator and network handlers are called in the condition itself, so their branch is empty;
// the network one is asked only when the rotator one declines.
bool RunCallFieldCommand(std::string_view text) {
  if (text.empty()) return true;
  if (Is(text, "QUIT")) {
    // Only a request is set here, and this function still returns true as for other commands.
    if (QuitDialog()) entry.endRequested = true;
  } else if (Is(text, "AURORA")) {
    ToggleAurora();
  } else if (Is(text, "ADIF")) {
    ExportAdif();
  } else if (Is(text, "CAPSLOCK")) {
    ThawCapsLock();
  } else if (Starts(text, "CQCQ")) {
    ToggleCqLoop(text);
  } else if (Starts(text, "DBASE")) {
    RunDbaseCommand(From(text, 5, 3));
  } else if (Is(text, "ABBREV")) {
    cwBuffer.cutNumbers = !cwBuffer.cutNumbers;
    ShowAbbrev();
  } else if (Is(text, "TIME")) {
    ClockDialog();
  } else if (Starts(text, "SOUND")) {
    SetSidetone(text);
  } else if (Starts(text, "QRQ")) {
    SetQrqOffset(text);
  } else if (Starts(text, "COM") || Starts(text, "LPT")) {
    KeyingPortCommand(text);
  } else if (Is(text, "HELP")) {
    ShowHelp();
  } else if (Is(text, "CHK")) {
    stats.instantCheck = !stats.instantCheck;
    UpdatePanelValue(52, 7, stats.instantCheck ? "ON " : "OFF");
  } else if (Is(text, "PRINTLOG")) {
    PrintLogCommand();
  } else if (Is(text, "LOC")) {
    ShowWorkedSquares();
  } else if (Is(text, "QRB")) {
    QrbTool();
  } else if (Is(text, "MEM")) {
    ShowMemory();
  } else if (RunRotatorCommand(text) || RunNetworkCommand(text)) {
  } else if (Is(text, "DBLEFT")) {
    ShowDatabaseRoom();
  } else {
    return false;
  }
  return true;
}

}  // namespace korvant
