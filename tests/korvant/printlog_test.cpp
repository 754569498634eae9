/*
 * Builds small logs in memory, prints them and compares the result with the exact lines the
 * summary sheet and the log pages should hold. Some tests call the text builder directly; others
 * queue keys on the headless keyboard, run the dialog or the PRINTLOG command, and then read the
 * files and message rows it left. The contest data, station texts, QSO table and totals are
 * globals shared with the code under test. Order therefore matters: records come before
 * CountLoadedLog, which takes the totals from them, and keys before the call that reads them.
 */
#include "korvant/engine/output/printlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "console/platform/keyboard.h"
#include "korvant/data/logfile.h"
#include "korvant/engine/output/adif.h"
#include "korvant/app/countrylist.h"
#include "korvant/app/commands.h"
#include "korvant/app/printcommand.h"
#include "korvant/engine/output/report.h"
#include "korvant/state/contest.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

namespace key = console::platform::key;
// A fixed day keeps the output repeatable. It reaches the signature line of the sheet as 6-6-2026,
// without leading zeros, unlike the QSO dates.
const console::platform::DateTime kToday{2026, 6, 6, 12, 0, 0, 0};
// The sheet's rule starts one column further right than the rule of the log pages below, so the
// two strings are not interchangeable.
const std::string kRule = "   " + std::string(68, '-');
const std::string kDashes = "  " + std::string(68, '-');
const std::string kColumns = "   Nr    DATE     UTC MO    CALL          Rs  NRs Rr  NRr  LOC  POINTS";

class PrintLogTest : public OutputTest {
 protected:
  // Skips the dialog and the disk: the whole print file is built in a string from the current
  // globals.
  static std::string Printed() {
    std::string file;
    WriteSummaryAndLog(file, kToday);
    return file;
  }
  // The total is right-aligned in five columns, 1307 taking one blank before it. With 52 blanks
  // and the 13 characters of the label the line ends in column 70, where the dashes above it end
  // too.
  static std::string PageTotal(int total) {
    std::string n = std::to_string(total);
    return Blanks(52) + "This page :  " + Blanks(5 - static_cast<int>(n.size())) + n;
  }
  // A message line's text from column 14 of its row.
  static std::string MessageOn(int row, int length) { return hl::RowText(row).substr(13, static_cast<std::size_t>(length)); }
  // Six lines, a count on which the row indexes in the tests below rest. The band is written out,
  // so this fits only logs on the 432 MHz band.
  static std::vector<std::string> PageHeader(int page) {
    return {"", "   BAND : 432MHz               PAGE : " + std::to_string(page), "", "", kColumns, kDashes};
  }
};

// Two valid QSOs and a wiped one show what a wiped QSO still counts for. It is among the 3
// contacts and its date closes the contest period, but it adds no points and no locator square: 73
// + 1234 = 1307, squares JO70 and KP20.
TEST_F(PrintLogTest, SummarySheetAndOnePageByteForByte) {
  // Arguments left out take the fixture's defaults, seen in the first printed row: SSB, 05-06-26,
  // 1405 and received serial 001.
  Log(1, "QX1AB", "JO70AA", 73);
  Log(2, "OH2XYZ/P", "KP20LE", 1234, "SSB", "050626", "1410", "012");
  MarkWiped(Log(3, "SM7ABC", "JO65AA", 0, "CW ", "060626", "0800", "005"));
  CountLoadedLog();
  // Enters one country by hand, so the sheet can show a count without a country file.
  CountWorkedCountry("OH ");

  std::vector<std::string> expected = {
      "", "", "", "",
      "        EVHF CONTEST",
      kRule,
      "        CONTEST MANAGER",
      "", "",
      "    Call sign...................        Locator........................",
      "",
      "    Section  ...................        Claimed score..................",
      "",
      "    Number of contacts...............   Correction.....................",
      "",
      "                                        Final score....................",
      "",
      kRule,
      "", "", "", "",
      "   CONTEST PARTICIPANT",
      "",
      "   Contest date: 05-06-26 til 06-06-26   Call sign used: OK1XYZ",
      "   Locator: JO60AA",
      "",
      "   Location of station: ",
      "   Portable:  KLINOVEC",
      "",
      "   Section:  SINGLE-OP",
      "",
      "   Band:     432MHz",
      "",
      "   Name first operator: JAN NOVAK     Call sign:",
      "",
      "   Adress: PRAHA 1",
      "",
      "   Other operators:",
      "",
      "   Station",
      "  =========",
      "   TX         : IC-9700" + Blanks(28) + "  Power: 100 W",
      "   RX         : IC-9700" + Blanks(28),
      "   Antenna(s) : 2X21EL" + Blanks(29) + "  Height: 1244 m (asl)",
      "   Software   : KORVANT 5.45",
      "",
      "   Claimed score:    1307            Best DX  : 1234 km",
      "   Numbers of Contacts:    3         Countries:  1   LOC SQR: 2",
      "", "", "",
      "   Declaration:",
      "",
      "   I  herby  certify  that  this  station  was  operated within the rules",
      "   and  spirit of the contest  and within  the terms of the license.",
      "", "",
      "   Date: 6-6-2026       Signature (first operator) .......................",
      "\f",
  };
  // The form feed has a line of its own as the sheet's last, number 60. Page 2 therefore starts at
  // index 60 and its first QSO stands at index 66, which later tests use.
  ASSERT_EQ(expected.size(), 60u);
  // The summary sheet counts as page 1, so the first log page carries number 2.
  for (const std::string& line : PageHeader(2)) expected.push_back(line);
  // The call is padded to 14 columns and the points are right-aligned in six, which keeps the
  // columns straight for 73 and 1234 alike.
  expected.push_back("    1  05-06-26  1405 SSB  QX1AB" + Blanks(9) + " 59  001 59  001 JO70AA    73");
  expected.push_back("    2  05-06-26  1410 SSB  OH2XYZ/P" + Blanks(6) + " 59  002 59  012 KP20LE  1234");
  // A CW report has three digits, 599, where SSB has 59 and a blank. CANCELLED! takes the place of
  // both locator and points.
  expected.push_back("    3  06-06-26  0800 CW   SM7ABC" + Blanks(8) + " 599 003 599 005 CANCELLED!");
  expected.push_back(kDashes);
  expected.push_back(PageTotal(1307));

  std::string printed = Printed();
  EXPECT_EQ(Lines(printed), expected);
  // The list of lines has no empty entry at its end, so the closing CR LF is checked on the raw
  // text.
  EXPECT_EQ(printed.substr(printed.size() - 2), "\r\n");
}

// Sixty QSOs fill two pages of thirty exactly, and a page without rows still follows, with its
// header, dashes and a total of 0.
TEST_F(PrintLogTest, SixtyQsosOnThirtyLinesMakeThreeLogPages) {
  // QSO i scores i points, so a page total follows from the sum formula and a row on the wrong
  // page would change it. Number 7 is in CW to show the three-digit report among SSB rows.
  for (int i = 1; i <= 60; ++i) Log(i, "QX" + std::to_string(i), "JO70AA", i, i == 7 ? "CW " : "SSB");
  SetText(Qso(45).call, "QX1ABCDEFGHIJK");  // 14 characters
  MarkWiped(Qso(50));
  CountLoadedLog();

  std::string printed = Printed();
  std::vector<std::string> pages;
  // Cuts the text at the form feed lines and steps over their three bytes. The last page has no
  // form feed: its end becomes the text size, and the next start lies beyond it and ends the loop.
  for (std::size_t at = 0, ff; at < printed.size(); at = ff + 3) {
    ff = printed.find("\f\r\n", at);
    if (ff == std::string::npos) ff = printed.size();
    pages.push_back(printed.substr(at, ff - at));
  }
  ASSERT_EQ(pages.size(), 4u) << "summary sheet and pages 2, 3 and 4";

  // Expects the six header lines, the rows first to last, the dashes and the total. A last of 0
  // with a first of 1 means no rows, hence 8 lines. A failed ASSERT leaves just this lambda, so
  // the other pages are still checked.
  auto check = [&](int page, int first, int last, int total) {
    std::vector<std::string> lines = Lines(pages[static_cast<std::size_t>(page - 1)]);
    std::vector<std::string> header = PageHeader(page);
    ASSERT_EQ(lines.size(), header.size() + static_cast<std::size_t>(last - first + 1) + 2) << "page " << page;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), header);
    for (int j = first; j <= last; ++j)
      EXPECT_EQ(std::stoi(lines[static_cast<std::size_t>(6 + j - first)].substr(0, 5)), j) << page;
    EXPECT_EQ(lines[lines.size() - 2], kDashes);
    EXPECT_EQ(lines.back(), PageTotal(total)) << "page " << page;
  };
  // 465 points for QSOs 1 to 30. All sixty would give 1830, so the second page holds 1365, less
  // the wiped 50: 1315.
  int firstHalf = 30 * 31 / 2;
  check(2, 1, 30, firstHalf);
  check(3, 31, 60, 60 * 61 / 2 - firstHalf - 50);  // the wiped QSO 50 adds nothing
  check(4, 1, 0, 0);

  // Row indexes are six header lines plus the distance from the page's first QSO: 45 is 14 rows
  // after 31, and 50 is 19 rows after it.
  std::vector<std::string> page2 = Lines(pages[1]), page3 = Lines(pages[2]);
  EXPECT_EQ(page2[6 + 6], "    7  05-06-26  1405 CW   QX7" + Blanks(11) + " 599 007 599 001 JO70AA     7");
  // A 14-character call takes the 14 columns of a shorter one: the serial
  // stays in its column.
  EXPECT_EQ(page3[6 + 14], "   45  05-06-26  1405 SSB  QX1ABCDEFGHIJK 59  045 59  001 JO70AA    45");
  EXPECT_EQ(page3[6 + 19], "   50  05-06-26  1405 SSB  QX50" + Blanks(10) + " 59  050 59  001 CANCELLED!");
}

// With no QSO at all the output stops after the second page's header: 60 + 6 = 66 lines. The empty
// page after a full one is different, since it does get dashes and a total.
TEST_F(PrintLogTest, AnEmptyLogHasNoDatesAndEndsAfterThePageHeader) {
  std::vector<std::string> lines = Lines(Printed());
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[24], "   Contest date:  til    Call sign used: OK1XYZ");
  EXPECT_EQ(lines[48], "   Numbers of Contacts:    0         Countries:  0   LOC SQR: 0");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 60, lines.end()), PageHeader(2));
}

// The third QSO repeats the country and the square of the first, so three contacts must give two
// countries and two squares.
TEST_F(PrintLogTest, DialogAsksTheStationAndTheLinesUntilInRange) {
  cp::files::Replace("EU_CTY.DAT", "OH ,OH,\r\nSM ,SM,\r\n");
  Log(1, "OH1AA", "KP20LE", 1234);
  Log(2, "SM7ABC", "JO65AA", 300);
  Log(3, "OH2BB", "KP20LE", 1200);
  CountLoadedLog();
  // Blank station texts make sure that the values checked below come from the keys.
  printInputs = PrintInputs{};
  // Six answers in the order of the dialog: contest name, transmitter, power, receiver, antenna
  // and height.
  hl::PushText("EVHF 2026\rFT-847\r50\rFT-847 TOO\rYAGI\r600\r");
  // The lines per page are asked again after 29, 71, letters and a bare Enter; 45 is taken. The
  // other tests answer 30, so the lower limit lies between 29 and 30.
  hl::PushText("29\r71\rxx\r\r45\r");
  std::string before = hl::RowText(7) + hl::RowText(23);
  PrintLog();
  // Had one of the refused answers been accepted, the keys behind it would still be waiting.
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(contest.contestName, "EVHF 2026");
  EXPECT_EQ(printInputs.tx, "FT-847");
  EXPECT_EQ(printInputs.power, "50");
  EXPECT_EQ(printInputs.rx, "FT-847 TOO");
  EXPECT_EQ(printInputs.antenna, "YAGI");
  EXPECT_EQ(printInputs.height, "600");
  EXPECT_EQ(printInputs.linesPerPage, 45);
  EXPECT_EQ(hl::RowText(7) + hl::RowText(23), before) << "the dialog gave back what it covered";
  EXPECT_EQ(workedCountries.count, 2);
  // The file name keeps the base name EVHF although the contest name was changed to EVHF 2026 in
  // the dialog.
  std::vector<std::string> lines = Lines(ReadFile("EVHF.70C"));
  ASSERT_GE(lines.size(), 60u);
  EXPECT_EQ(lines[4], "        EVHF 2026");
  EXPECT_EQ(lines[48], "   Numbers of Contacts:    3         Countries:  2   LOC SQR: 2");
  // The progress of the country count ends on the entry line.
  EXPECT_EQ(hl::TextAt(9, 17, 9 + logWindow.entryRow), "75.0% LOG");
}

// What does not fit a field is dropped and does not spill into the next one: 40 letters leave 35,
// 12345 leaves 1234, and the receiver behind them stays empty.
TEST_F(PrintLogTest, DialogKeepsTextsToTheirWidthAndTakesBackspace) {
  printInputs = PrintInputs{};
  hl::PushText("ABX");
  hl::PushKey(8);
  hl::PushText("C\r" + std::string(40, 'T') + "\r12345\r\r\r\r30\r");
  PrintLog();
  EXPECT_EQ(contest.contestName, "ABC");
  EXPECT_EQ(printInputs.tx, std::string(35, 'T'));
  EXPECT_EQ(printInputs.power, "1234");
  EXPECT_EQ(printInputs.rx, "");
}

TEST_F(PrintLogTest, CommandTellsWhatItWrote) {
  // The band picks the names of both files: index 2 gives EVHF.2M and EVHF.RE2, while the
  // fixture's band gives EVHF.70C and EVHF.RE3.
  contest.bandIndex = 2;
  // Six Enters keep the contest name and the station texts as they are; the seventh answer is the
  // number of lines per page.
  hl::PushText("\r\r\r\r\r\r30\r");
  EXPECT_TRUE(RunCallFieldCommand("PRINTLOG"));
  EXPECT_EQ(MessageOn(19, 30), " CONTEST LOG OK    -> EVHF.2M ");
  EXPECT_EQ(MessageOn(20, 33), " 2M LOG IS EMPTY - NOTHING TO DO!");
  EXPECT_FALSE(cp::files::Exists("EVHF.RE2")) << "no report for an empty log";
  EXPECT_TRUE(cp::files::Exists("EVHF.2M"));

  // With one QSO logged the same command writes the report too, and message row 20 changes from
  // the empty-log text to the report's name.
  Log(1, "QX1AB", "JO70AA", 73);
  CountLoadedLog();
  hl::PushText("\r\r\r\r\r\r30\r");
  EXPECT_TRUE(RunCallFieldCommand("PRINTLOG"));
  EXPECT_EQ(MessageOn(20, 30), " 2M REPORT CREATED -> EVHF.RE2");
  EXPECT_TRUE(cp::files::Exists("EVHF.RE2"));
}

// A QSO wiped during the contest leaves the running totals as they were
// until something recounts them: the summary sheet, the report and the
// panel must add up to what the log pages show.
TEST_F(PrintLogTest, AWipedQsoLeavesEveryTotalOfTheRun) {
  // Without QSO 2 there remain 73 + 81 = 154 points, a best distance of 81 km and the single
  // square JO70.
  Log(1, "QX1AB", "JO70AA", 73);
  Log(2, "OH2XYZ/P", "KP20LE", 1234);
  Log(3, "QX2CD", "JO70BB", 81, "CW ");
  CountLoadedLog();
  MarkWiped(Qso(2));  // as the wipe key leaves it: the panel's totals unchanged
  hl::PushText("\r\r\r\r\r\r30\r");
  EXPECT_TRUE(RunCallFieldCommand("PRINTLOG"));

  std::vector<std::string> printed = Lines(ReadFile("EVHF.70C"));
  // 60 lines of sheet, 6 of page header, 3 rows, the dashes and the total.
  ASSERT_EQ(printed.size(), 71u);
  EXPECT_EQ(printed[47], "   Claimed score:     154            Best DX  : 81 km");
  EXPECT_EQ(printed[48], "   Numbers of Contacts:    3         Countries:  0   LOC SQR: 1");
  EXPECT_EQ(printed[67], "    2  05-06-26  1405 SSB  OH2XYZ/P" + Blanks(6) + " 59  002 59  001 CANCELLED!");
  EXPECT_EQ(printed.back(), PageTotal(154));

  std::vector<std::string> report = Lines(ReadFile("EVHF.RE3"));
  ASSERT_GE(report.size(), 27u);
  // The report counts the two valid QSOs, while the sheet counts all three records. Its average
  // still divides by three: 154 / 3 = 51.3.
  EXPECT_EQ(report[10], "    TOTAL QSO       -    2");
  EXPECT_EQ(report[11], "    TOTAT SCORE     -    154");
  EXPECT_EQ(report[14], "    WKD(Loc)   -    1         ODX (km)  -    81");
  EXPECT_EQ(report[15].substr(0, 24), "    km/QSO     -    51.3");
  EXPECT_EQ(report[25], "    JO70 =   2; ");
  // The panel's score (right-aligned at column 72..78 of row 11).
  EXPECT_EQ(hl::TextAt(72, 78, 11), "    154");
}

// A damaged log or parameter file may hold any byte: an ESC in a call would
// be a command to the printer the file is copied to, a CR or LF would end a
// line or an ADIF field early. Each goes out as a blank.
TEST_F(PrintLogTest, ControlBytesGoOutAsBlanksInEveryOutput) {
  cp::files::Replace("EU_CTY.DAT", "QX ,QX,\r\nO\x1BH,OH\x1B,\r\n");
  // The literal is split because E is a hex digit and would otherwise become part of the escape.
  // The same holds for the split literals below.
  contest.contestName = "EVHF\x1B" "E";
  contest.ownCall = "OK1\x07XYZ";
  contest.operators = "JAN\nNOVAK";
  printInputs.tx = "IC\x0C" "9700";
  // The damaged records also go to the log file as raw bytes, ahead of the country count.
  std::string log;
  for (const QsoRecord& q : {Log(1, "QX\x1B@1AB", "JO70AA", 73, "SSB", "05\n626", "14\r5", "0\f1"),
                             Log(2, "OH\x1B" "2XYZ", "KP\x0F" "0LE", 1234, "C\x1B ")})
    log += std::string(reinterpret_cast<const char*>(&q), sizeof q);
  cp::files::Replace(LogFileName(contest.baseName, contest.bandIndex), log);
  CountLoadedLog();
  CountLogCountries(8, logWindow.entryRow);
  // Both damaged country entries must have matched a call, or the report would have no such line
  // to check.
  ASSERT_EQ(workedCountries.count, 2);

  struct Output {
    const char* name;
    std::string text;
    // Form feeds separate the pages of the print file, so they are tolerated there and count as
    // stray in the other two outputs.
    bool formFeeds;
    std::vector<std::string> cleaned;  // the texts as they must come out
  };
  // One byte becomes one blank, so columns and lengths hold: the damaged call keeps its seven
  // characters under the ADIF length 7, and the date is still cut in pairs, giving 05- 6-26.
  const Output outputs[] = {
      {"print file", Printed(), true, {"EVHF E", "OK1 XYZ", "JAN NOVAK", "IC 9700", " QX @1AB ", "05- 6-26  14 5 SSB",
                                        "59  001 59  0 1 ", "OH 2XYZ", "KP 0LE  1234"}},
      {"report", ReportText(0), false, {"EVHF E", "OK1 XYZ", "QX @1AB", "KP 0 =   1", "O H -   1"}},
      {"ADIF", AdifText(kToday), false, {"*** OK1 XYZ ***", "<call:7>QX @1AB ", "<time_on:4>14 5 ", "<mode:2>C ",
                                         "<gridsquare:6>KP 0LE "}},
  };
  for (const Output& o : outputs) {
    // Both checks are needed: an output that simply dropped the bytes would have no stray ones
    // either, but its texts would be shorter than those listed.
    EXPECT_EQ(StrayControlBytes(o.text, o.formFeeds), "") << o.name;
    for (const std::string& t : o.cleaned) EXPECT_NE(o.text.find(t), std::string::npos) << o.name << ": " << t;
  }
}

}  // namespace
}  // namespace korvant::testing

namespace korvant::testing {
namespace {

// A print file or report that cannot be written (a full disk, a read-only
// directory; a directory in the file's place here) is told in a box that
// offers to try again; given up, the contest goes on, the message lines say
// what is missing, and nothing half-written is left.
TEST_F(PrintLogTest, AFileThatCannotBeWrittenIsToldAndTheContestGoesOn) {
  Log(1, "QX1AB", "JO70AA", 73);
  CountLoadedLog();
  std::filesystem::create_directory("EVHF.70C");
  std::filesystem::create_directory("EVHF.RE3");
  // The keys end with the dialog, so the error box finds none. The exception leaves the box on the
  // screen, where its text can be read.
  hl::PushText("\r\r\r\r\r\r30\r");
  EXPECT_THROW(RunCallFieldCommand("PRINTLOG"), hl::OutOfKeys);  // the box waits
  std::string screen;
  for (int r = 1; r <= 25; ++r) screen += hl::RowText(r) + "\n";
  EXPECT_NE(screen.find("I/O error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EVHF.70C"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enter: try again    Esc: go on without it"), std::string::npos) << screen;
  // The exception skipped the normal closing of the dialog and the box, so their stack is emptied
  // and the log window opened afresh before the second run.
  console::ResetDialogStack();

  OpenLogWindow();
  hl::PushText("\r\r\r\r\r\r30\r");
  hl::PushKeys({key::Enter, key::Esc});  // the print file: tried again, then given up
  hl::PushKey(key::Esc);                 // the report
  EXPECT_TRUE(RunCallFieldCommand("PRINTLOG"));
  // Three answers used up means three boxes: two for the print file, whose second try failed as
  // well, and one for the report.
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(MessageOn(19, 31), " NO CONTEST LOG    -> EVHF.70C ");
  EXPECT_EQ(MessageOn(20, 31), " 70C NO REPORT      -> EVHF.RE3");
  EXPECT_TRUE(std::filesystem::is_directory("EVHF.70C"));
  EXPECT_TRUE(std::filesystem::is_directory("EVHF.RE3"));
  // Neither failed attempt may leave a temporary file behind.
  EXPECT_EQ(cp::files::FindAll("*.tmp").size(), 0u);

  // Mended, the next PRINTLOG writes both.
  std::filesystem::remove("EVHF.70C");
  // With both directories gone the names are free again, and the same keys now lead to two written
  // files.
  std::filesystem::remove("EVHF.RE3");
  hl::PushText("\r\r\r\r\r\r30\r");
  EXPECT_TRUE(RunCallFieldCommand("PRINTLOG"));
  EXPECT_EQ(MessageOn(19, 31), " CONTEST LOG OK    -> EVHF.70C ");
  EXPECT_EQ(Lines(ReadFile("EVHF.RE3"))[10], "    TOTAL QSO       -    1");
}

}  // namespace
}  // namespace korvant::testing
