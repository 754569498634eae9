/*
 * Checks the contest report as text: header and totals, worked squares and countries, and the ten
 * longest contacts. A test puts QSOs into the shared record table with Log and may wipe some with
 * MarkWiped. Where totals or squares are compared, CountLoadedLog has to run after the last of
 * these and before the report is made. ReportText then gives the text to compare, while
 * WriteReportFile and PrintLogCommand leave it in a file that is read back. Section cuts one block
 * out, so a test can look at that block without depending on the rest of the layout.
 */
#include "korvant/engine/output/report.h"

#include <gtest/gtest.h>

#include "korvant/app/reportfile.h"
#include "korvant/app/printcommand.h"
#include "korvant/engine/output/printlog.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

class ReportTest : public OutputTest {
 protected:
  // The lines between a heading and the next empty line.
  static std::vector<std::string> Section(const std::string& report, const std::string& heading) {
    std::vector<std::string> lines = Lines(report), out;
    // The first equal line wins. The short dashed rule stands under both LOCATORS WKD and
    // COUNTRIES WKD, so asking for it gives the squares; the countries have to be asked for by
    // their title.
    auto at = std::find(lines.begin(), lines.end(), heading);
    // A missing heading gives one marker line and not an empty list, so an empty result means that
    // the block is there with nothing in it.
    if (at == lines.end()) return {"<no " + heading + ">"};
    // The top ten is closed by a rule of equal signs with no empty line before it, hence the
    // second stop condition.
    for (++at; at != lines.end() && !at->empty() && at->find("====") == std::string::npos; ++at) out.push_back(*at);
    return out;
  }
};

// QSO 3 is wiped and drops out of the QSO total, the CW count, the squares and the top ten. The
// score is 73 + 1234 + 81 = 1388.
TEST_F(ReportTest, ByteForByte) {
  Log(1, "QX1AB", "JO70AA", 73);
  Log(2, "OH2XYZ/P", "KP20LE", 1234, "SSB", "050626", "1410", "012");
  MarkWiped(Log(3, "SM7ABC", "JO65AA", 0, "CW ", "060626", "0800", "005"));
  Log(4, "QX2CD", "JO70AA", 81, "CW ", "060626", "0810", "023");
  CountLoadedLog();
  CountWorkedCountry("OH ");
  // Working time counts 65535 units to the hour and 1094 to the minute. The 5 left over are less
  // than a minute and do not show in 02:30.
  const uint32_t twoHoursThirty = 2 * 65535 + 30 * 1094 + 5;

  const std::string hyphens = "    " + std::string(72, '-');
  std::vector<std::string> expected = {
      "    C O N T E S T   -    EVHF CONTEST",
      "    CONTEST DATE    -    05-06-26 -> 06-06-26",
      "    CALL            -    OK1XYZ",
      "    LOCATOR         -    JO60AA",
      "    BAND            -     432 MHz",
      "    OPERATOR(s)     -    JAN NOVAK",
      "    HOME ADR        -    PRAHA 1",
      "    PORTABLE ADRESS -    KLINOVEC",
      "    ASL             -    1244 m",
      "    CLASS           -    SINGLE-OP",
      "    TOTAL QSO       -    3",
      "    TOTAT SCORE     -    1388",
      hyphens,
      "    CW(Qso)    -    1         SSB(Qso)  -    2",
      "    WKD(Loc)   -    2         ODX (km)  -  1234",
      "    km/QSO     -   347.0      WKD TIME  -  02:30",
      "    COUNTRIES  -    1",
      hyphens,
      "    TX     :  IC-9700  100 W OUTP.",
      "    RX     :  IC-9700",
      "    ANT    :  2X21EL",
      "    SOFT   :  KORVANT ver 5.45",
      "    " + std::string(72, '='),
      "",
      "    LOCATORS WKD :",
      "    --------------",
      "    JO70 =   2; KP20 =   1; ",
      "",
      "    COUNTRIES WKD :",
      "    --------------",
      "    OH  -   1;   ",
      "",
      "    TOP_10 by DISTANCE :",
      "    ---------------------",
      "     1 1410 OH2XYZ/P" + Blanks(6) + " 59  002  59  012 SSB KP20LE 1234 km",
      "     2 0810 QX2CD" + Blanks(9) + " 599 004  599 023 CW  JO70AA   81 km",
      "     3 1405 QX1AB" + Blanks(9) + " 59  001  59  001 SSB JO70AA   73 km",
      "    " + std::string(71, '='),
  };
  std::string report = ReportText(twoHoursThirty);
  EXPECT_EQ(Lines(report), expected);
  // A list of lines cannot show how the last one ends, so the closing CR LF is checked on the raw
  // text.
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
}

TEST_F(ReportTest, TopTenByDistance) {
  // points in log order; the wiped one and those outside 2..5000 km never count
  const int points[] = {100, 5001, 0, 1, 2, 300, 100, 4999, 5000, 250, 100, 700, 800, 900, 50, 100};
  int n = 0;
  for (int p : points) {
    ++n;
    Log(n, "QX" + std::to_string(n), "JO70AA", p);
  }
  MarkWiped(Qso(12));
  // With 700 points the wiped QSO would rank fifth, behind 800. Setting them after the wipe makes
  // sure that it is left out for being wiped and not for its distance.
  Qso(12).points = 700;
  CountLoadedLog();
  std::vector<std::string> top = Section(ReportText(0), "    ---------------------");
  std::vector<std::string> calls;
  // The call starts at offset 12, after 4 blanks, a two-digit rank, a blank, the four-digit time
  // and a blank.
  for (const std::string& line : top) calls.push_back(line.substr(12, line.find(' ', 12) - 12));
  // Equal distances keep log order: the four QSOs at 100 km come out as 1, 7, 11 and 16. They take
  // the last places, so QX15 with 50 km and QX5 with 2 km fall off.
  EXPECT_EQ(calls, (std::vector<std::string>{"QX9", "QX8", "QX14", "QX13", "QX6", "QX10", "QX1", "QX7", "QX11",
                                             "QX16"}));
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0].substr(0, 7), "     1 ");
  EXPECT_EQ(top[9].substr(0, 7), "    10 ");
}

TEST_F(ReportTest, TopTenLeavesOutZeroOneAndBeyond5000Km) {
  // Both limits belong to the range: 2 and 5000 stay in, their neighbours 1 and 5001 do not.
  const int points[] = {1, 0, 5001, 2, 5000};
  int n = 0;
  for (int p : points) {
    ++n;
    Log(n, "QX" + std::to_string(n), "JO70AA", p);
  }
  std::vector<std::string> top = Section(ReportText(0), "    ---------------------");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].substr(12, 4), "QX5 ");
  EXPECT_EQ(top[1].substr(12, 4), "QX4 ");
}

TEST_F(ReportTest, SquareCountsAreTheSameEveryTimeAndDoNotWrap) {
  // 300 is more than a byte can hold; a count kept in one would show 44.
  for (int i = 1; i <= 300; ++i) Log(i, "QX" + std::to_string(i), "JO70AA", 100);
  const char* squares[] = {"JO60", "JO61", "JO62", "JO63", "JO64", "JO65"};
  int n = 300;
  for (const char* sq : squares) {
    ++n;
    Log(n, "QY" + std::to_string(n), std::string(sq) + "AA", 50);
  }
  CountLoadedLog();
  std::vector<std::string> expected = {
      "    JO70 = 300; JO60 =   1; JO61 =   1; JO62 =   1; JO63 =   1; JO64 =   1; ",
      "    JO65 =   1; ",
  };
  // Six squares fill a line, so the seventh, JO65, starts a new one.
  EXPECT_EQ(Section(ReportText(0), "    --------------"), expected);
  WriteReportFile();
  // The top ten filled up at 100 km: (5001 - 100) / 5000 of the search.
  EXPECT_EQ(hl::TextAt(9, 17, 9 + logWindow.entryRow), "98.0% REP");
  std::string first = ReadFile("EVHF.RE3");
  // Writing again must replace the file and count nothing twice.
  WriteReportFile();
  EXPECT_EQ(ReadFile("EVHF.RE3"), first);
  EXPECT_EQ(Section(first, "    --------------"), expected);
}

TEST_F(ReportTest, OnlyWipedQsos) {
  MarkWiped(Log(1, "QX1AB", "JO70AA", 0));
  MarkWiped(Log(2, "QX2AB", "JO70AA", 0));
  CountLoadedLog();
  std::vector<std::string> lines = Lines(ReportText(0));
  EXPECT_EQ(lines[10], "    TOTAL QSO       -    0");
  EXPECT_EQ(lines[13], "    CW(Qso)    -    0         SSB(Qso)  -    0");
  EXPECT_EQ(lines[15], "    km/QSO     -     0.0      WKD TIME  -  00:00");
  // An empty section also proves that the heading is still printed, since Section would return its
  // marker line otherwise.
  EXPECT_TRUE(Section(ReportText(0), "    ---------------------").empty());
}

TEST_F(ReportTest, BandLine) {
  struct Case {
    int band;
    const char* line;
  } cases[] = {{1, "    BAND            -      50 MHz"}, {4, "    BAND            -    1296 MHz"},
               {8, "    BAND            -    1 10: MHz"}};
  Log(1, "QX1AB", "JO70AA", 73);
  for (const Case& c : cases) {
    // The band is taken from the contest at each call, so one logged QSO serves all cases. The
    // same index ends the file name.
    contest.bandIndex = c.band;
    EXPECT_EQ(Lines(ReportText(0))[4], c.line);
    EXPECT_EQ(ReportFileName(), "EVHF.RE" + std::to_string(c.band));
  }
}

TEST_F(ReportTest, CountriesOnlyWithTheCountryFile) {
  Log(1, "OH1AA", "KP20LE", 1234);
  Log(2, "QX1AB", "JO70AA", 73);
  CountLoadedLog();
  hl::PushText("\r\r\r\r\r\r30\r");
  PrintLogCommand();
  std::string without = ReadFile("EVHF.RE3");
  EXPECT_EQ(without.find("COUNTRIES"), std::string::npos);

  // The country file appears only between the two runs, so the print command itself has to pick it
  // up. QX1AB matches no prefix in it, which leaves one country.
  cp::files::Replace("EU_CTY.DAT", "OH ,OH,\r\n");
  hl::PushText("\r\r\r\r\r\r30\r");
  PrintLogCommand();
  std::string with = ReadFile("EVHF.RE3");
  EXPECT_NE(with.find("    COUNTRIES  -    1\r\n"), std::string::npos);
  EXPECT_NE(with.find("    COUNTRIES WKD :\r\n    --------------\r\n    OH  -   1;   \r\n\r\n"), std::string::npos);
}

TEST_F(ReportTest, CountriesFiveToALine) {
  Log(1, "QX1AB", "JO70AA", 73);
  for (const char* code : {"OH ", "SM ", "LA ", "OZ ", "DL ", "OK "}) CountWorkedCountry(code);
  CountWorkedCountry("OH ");
  std::vector<std::string> expected = {"    OH  -   2;   SM  -   1;   LA  -   1;   OZ  -   1;   DL  -   1;   ",
                                       "    OK  -   1;   "};
  // Three lines: the dashed rule below the title, then five countries and the sixth on its own.
  // The rule is skipped in the comparison that follows.
  EXPECT_EQ(Section(ReportText(0), "    COUNTRIES WKD :").size(), 3u);
  std::vector<std::string> lines = Section(ReportText(0), "    COUNTRIES WKD :");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

}  // namespace
}  // namespace korvant::testing
