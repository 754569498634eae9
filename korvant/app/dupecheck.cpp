#include "korvant/app/dupecheck.h"

#include "console/dialog.h"
#include "console/platform/screen.h"
#include "console/window.h"
#include "korvant/app/entryloop.h"
#include "korvant/app/logwindow.h"
#include "korvant/app/netlink.h"
#include "korvant/app/sending.h"
#include "korvant/state/dupes.h"
#include "korvant/data/qso.h"
#include "korvant/state/qsotable.h"
#include "korvant/state/statistics.h"

namespace korvant {

namespace {

namespace cp = console::platform;

constexpr uint8_t kCheckAttr = 0x1F;      // white on blue
constexpr uint8_t kDupeLineAttr = 0x1C;   // light red on blue
constexpr uint8_t kDupeMarkAttr = 0x2C;   // light red on green, on the entry line
constexpr int kDupeBlocksTo = 20;         // the marked call fills columns 8..20

// " nnnn DD-MM-YY  HHMM CALL RST NR LOC MODE POINTS"
std::string CheckLine(const QsoRecord& r) {
  std::string date = Text(r.date);
  date.resize(6, ' ');
  std::string line(1, ' ');
  line.append(Text(r.number)).append(1, ' ');
  line.append(date, 0, 2).append(1, '-').append(date, 2, 2).append(1, '-').append(date, 4, 2);
  line.append(2, ' ').append(Text(r.time));
  for (const std::string& part : {Text(r.call), Text(r.rstRcvd), Text(r.serialRcvd), Text(r.locator),
                                  Text(r.mode), std::to_string(r.points)})
    line.append(1, ' ').append(part);
  return line;
}

// Lists the calls of the log that contain `text` (or whose locator begins
// with it) in up to four columns of seven, skipping the QSO on the entry line.
void ListMatches(const std::string& text, bool byLocator) {
  console::WindowState saved;
  console::SaveWindowState(saved);
  OpenCheckWindow();
  int c = 3, r = 1;
  for (int j : FindMatches(text, byLocator)) {
    if (c > 46) break;
    console::PutText(c, r, Text(Qso(j).call), kCheckAttr);
    if (++r == 8) {
      c += 14;
      r = 1;
    }
  }
  OpenLogWindow();
  cp::GotoXY(saved.cursorX, saved.cursorY);
}

}  // namespace

void OpenCheckWindow() {
  cp::SetWindow(1, 19, 61, 25);
  cp::SetTextAttr(kCheckAttr);
  cp::ClearWindow();
}

bool DuplicateCheck(const std::string& call, bool replyWanted) {
  OpenCheckWindow();
  bool found = false;
  for (const DupeMatch& m : FindDuplicates(call)) {
    if (m.duplicate && replyWanted && !found) DuplicateReply();
    if (m.duplicate) found = true;
    cp::SetTextAttr(m.duplicate ? kDupeLineAttr : kCheckAttr);
    cp::WriteText(CheckLine(Qso(m.number)));
    cp::WriteText("\r\n");
    cp::SetTextAttr(kCheckAttr);
  }
  if (WriteNetworkDupes(call) && !found) {
    if (replyWanted) DuplicateReply();
    found = true;
  }
  OpenLogWindow();
  if (found) {
    int row = logWindow.entryRow;
    std::string mark = call;
    if (static_cast<int>(mark.size()) < kDupeBlocksTo - column::Call + 1)
      mark.append(static_cast<size_t>(kDupeBlocksTo - column::Call + 1) - mark.size(), '\xDB');
    cp::GotoXY(column::Call, row);
    cp::SetTextAttr(kDupeMarkAttr);
    cp::WriteText(mark);
    cp::SetTextAttr(kLogAttr);
    for (int j = 1; j <= 10; ++j) console::Beep(400 + 30 * j, 40);
  }
  return found;
}

void InstantCallCheck(const std::string& text) {
  if (!stats.instantCheck || qsoTable.newNumber <= 1 || text.size() <= 1) return;
  ListMatches(text, false);
}

void InstantLocatorCheck(const std::string& text) {
  if (!stats.instantCheck || qsoTable.newNumber <= 1 || text.size() <= 2) return;
  ListMatches(text, true);
}

}  // namespace korvant
