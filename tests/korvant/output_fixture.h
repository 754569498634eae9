// The contest the output tests print: EVHF on 432 MHz from OK1XYZ, the
// station texts of the log printing filled in, and a helper that logs QSOs
// into the table the way the entry line leaves them.
#pragma once
#include <string>
#include <string_view>

#include "korvant/data/notebook.h"
#include "korvant/data/country.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/notebook.h"
#include "korvant/state/qsotable.h"
#include "runb_fixture.h"

namespace korvant::testing {

class OutputTest : public RunBTest {
 protected:
  void SetUp() override {
    RunBTest::SetUp();
    contest.baseName = "EVHF";
    contest.ownCall = "OK1XYZ";
    contest.ownLocator = "JO60AA";
    contest.ownPosition = LocatorToPosition("JO60AA");
    contest.operators = "JAN NOVAK";
    contest.homeAddress = "PRAHA 1";
    contest.portableAddress = "KLINOVEC";
    contest.category = "SINGLE-OP";
    contest.bandIndex = 3;
    contest.contestName = "EVHF CONTEST";
    printInputs = PrintInputs{"IC-9700", "100", "IC-9700", "2X21EL", "1244", 30};
    ResetStatistics();
    ClearWorkedCountries();
    ClearNotebook(notebook);
    OpenLogWindow();
  }

  // QSO n of the table, NewNumber moved behind it. Reports follow the mode.
  static QsoRecord& Log(int n, std::string_view call, std::string_view locator, int points,
                        std::string_view mode = "SSB", std::string_view date = "050626",
                        std::string_view time = "1405", std::string_view serial = "001") {
    QsoRecord& q = Qso(n);
    q = QsoRecord{};
    std::string_view report = mode == "SSB" ? "59 " : "599";
    SetText(q.number, NumberText(n));
    SetText(q.date, date);
    SetText(q.time, time);
    SetText(q.call, call);
    SetText(q.rstSent, report);
    SetText(q.rstRcvd, report);
    SetText(q.serialRcvd, serial);
    SetText(q.mode, mode);
    SetText(q.locator, locator);
    q.points = static_cast<int16_t>(points);
    qsoTable.newNumber = qsoTable.currentNumber = n + 1;
    return q;
  }

  // The lines of a CR LF text (the last line end gives no empty line).
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(text.substr(at) + "<no line end>");
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The bytes below 32 of an output text that are not its own line ends
  // (CR LF) or, where allowed, a form-feed line.
  static std::string StrayControlBytes(std::string_view text, bool formFeeds) {
    std::string stray;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 32) continue;
      if (text.substr(i, 2) == "\r\n") {
        ++i;
      } else if (formFeeds && text.substr(i, 3) == "\f\r\n" && (i == 0 || text[i - 1] == '\n')) {
        i += 2;
      } else {
        stray += static_cast<char>(c);
      }
    }
    return stray;
  }
  static std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
};

}  // namespace korvant::testing
