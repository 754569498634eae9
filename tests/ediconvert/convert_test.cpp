/*
 * Converts hand-built log records and compares the EDI lines, the square and country flags, the
 * totals and the notices that result. Record packs named fields into a QsoRecord; ConvertRecord
 * takes one of them, while ConvertLog takes the joined bytes of a whole log. Both leave their
 * results in the shared storage, where the tests read lines, qsos and totals. Flags depend on the
 * records converted before, so a test that starts over in its own body calls SetUpStorage first.
 */
#include "ediconvert/convert.h"

#include <gtest/gtest.h>

#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;

// A locator filled with six FE bytes marks a wiped QSO; its line then carries ERROR in place of
// the call.
const std::string kWipe(6, '\xFE');

// The log holds the number right-aligned in four places; the sent form has at least three digits,
// with zeros in place of blanks.
TEST(EdiConvert, SentNumberFromTheQsoNumber) {
  // "1234" and "1000" guard the other end: a fourth digit must survive the padding to three.
  const std::pair<const char*, const char*> cases[] = {
      {"   5", "005"}, {"   7", "007"}, {"  42", "042"}, {" 123", "123"}, {"1234", "1234"}, {"1000", "1000"},
  };
  for (auto [number, sent] : cases) EXPECT_EQ(SentNumber(number), sent) << "'" << number << "'";
}

// The halves swap around the month: 17 06 23 becomes 23 06 17. The second date shows that a year
// 00 keeps both its zeros.
TEST(EdiConvert, DateTurnsToYearMonthDay) {
  EXPECT_EQ(EdiDate("170623"), "230617");
  EXPECT_EQ(EdiDate("010100"), "000101");
}

// The two lines that show the record form: a first CW contact in its
// square and country, and a wiped QSO logged at the same moment.
TEST_F(EdiTest, ExampleLinesByteForByte) {
  SetUpStorage(kMaxQsoSlots);
  ConvertRecord(Record({.number = 7, .call = "QX1AB/P", .locator = "JO59JX", .points = 312}), 7);
  // The record has a serial and the default reports, yet its line must show none of them: beside
  // the date, time and ERROR, just the sent number 009 and the 0 points remain.
  ConvertRecord(Record({.number = 9, .call = "QX2CD", .serial = "013", .locator = kWipe}), 9);
  ASSERT_EQ(storage.lines.size(), 2u);
  EXPECT_EQ(storage.lines[0], "230617;1405;QX1AB/P;2;599;007;599;012;;JO59JX;312;;N;N;");
  EXPECT_EQ(storage.lines[1], "230617;1405;ERROR;;;009;;;;;0;;;;");
  // The stored QSO keeps the blank-padded number of the log, although its line says 007.
  EXPECT_EQ(storage.qsos[0].number, "   7");
}

// One record and the complete line it must give; what names the rule when the comparison fails.
struct RecordCase {
  const char* what;
  Qso qso;
  const char* line;
};

// Fields that a case leaves out come from the defaults in Qso: 170623, 1405, reports 599, serial
// 012, CW, 0 points. After the points and one empty field, the line ends with the new-square flag,
// the new-country flag and the dupe mark, so "5;;N;;" means a new square and no country.
TEST_F(EdiTest, OneRecordEachRule) {
  const RecordCase cases[] = {
      {"QSO 1234 is sent as 1234", {.number = 1234, .call = "DL1AA", .locator = "JO50AA", .points = 80},
       "230617;1405;DL1AA;2;599;1234;599;012;;JO50AA;80;;N;N;"},
      {"QSO 5 is sent as 005; SSB is mode 1; the blank of 59 goes",
       {.number = 5, .call = "DL1AA", .rstSent = "59 ", .rstRcvd = "57 ", .mode = "SSB", .locator = "JO50AA",
        .points = 80},
       "230617;1405;DL1AA;1;59;005;57;012;;JO50AA;80;;N;N;"},
      {"any mode text but SSB is CW", {.number = 1, .call = "DL1AA", .mode = "FM ", .locator = "JO50AA", .points = 1},
       "230617;1405;DL1AA;2;599;001;599;012;;JO50AA;1;;N;N;"},
      {"lower-case ssb is no SSB", {.number = 1, .call = "DL1AA", .mode = "ssb", .locator = "JO50AA", .points = 1},
       "230617;1405;DL1AA;2;599;001;599;012;;JO50AA;1;;N;N;"},
      {"0 points with a call is a dupe", {.number = 2, .call = "DL1AA", .locator = "JO50AA", .points = 0},
       "230617;1405;DL1AA;2;599;002;599;012;;JO50AA;0;;N;N;D"},
      {"a wiped QSO is no dupe and has no mode, reports or country",
       {.number = 3, .call = "DL1AA", .locator = kWipe, .points = 0}, "230617;1405;ERROR;;;003;;;;;0;;;;"},
      {"an unknown prefix has no country", {.number = 4, .call = "ZZ9ZZ", .locator = "JO50AA", .points = 5},
       "230617;1405;ZZ9ZZ;2;599;004;599;012;;JO50AA;5;;N;;"},
      {"a three-character locator counts its square",
       {.number = 6, .call = "DL1AA", .locator = "JO5", .points = 5},
       "230617;1405;DL1AA;2;599;006;599;012;;JO5;5;;N;N;"},
      {"no locator, no square", {.number = 8, .call = "DL1AA", .locator = "", .points = 0},
       "230617;1405;DL1AA;2;599;008;599;012;;;0;;;N;D"},
      {"a serial stays as stored", {.number = 8, .call = "DL1AA", .serial = "0042", .locator = "JO50AA", .points = 7},
       "230617;1405;DL1AA;2;599;008;599;0042;;JO50AA;7;;N;N;"},
      // A damaged log: what would split a field or end the line becomes a blank.
      {"a ; or a line end in a text is a blank",
       {.number = 9, .call = "DL1;A\r\nB", .serial = "0;2", .locator = "JO5;AA", .points = 7},
       "230617;1405;DL1 A  B;2;599;009;599;0 2;;JO5 AA;7;;N;N;"},
  };
  for (const RecordCase& c : cases) {
    // Without fresh storage the square JO50 and the country DL would be used up by the first case,
    // and the later lines would lose their N flags.
    SetUpStorage(kMaxQsoSlots);
    // The position passed is 1 for every case, so the sent numbers expected, such as 1234 or 005,
    // must come from the record itself.
    ConvertRecord(Record(c.qso), 1);
    EXPECT_EQ(storage.lines.at(0), c.line) << c.what;
  }
}

// Cut at 65 characters a line would lose its distance and flags.
TEST_F(EdiTest, LineOverSixtyFiveCharactersIsWrittenWhole) {
  // Each part is at its longest here: a call of 14 characters, four-digit numbers both ways and
  // 32767, the largest value an int16_t can hold.
  ConvertRecord(Record({.number = 1234, .call = "QX1ABC/QX2DE/P", .serial = "1234", .locator = "JO59JX",
                        .points = 32767}), 1234);
  const std::string line = "230617;1405;QX1ABC/QX2DE/P;2;599;1234;599;1234;;JO59JX;32767;;N;N;";
  // Checks the test's own text: were it shortened to 65 characters or fewer, the case would no
  // longer show anything about the limit.
  EXPECT_EQ(line.size(), 66u);
  EXPECT_EQ(storage.lines.at(0), line);
}

// The square is the first four characters of the locator, so JO59XX repeats JO59AA. The short JO5
// is a square of its own, although JO59 begins with it.
TEST_F(EdiTest, SquaresCountOnceAndFlagTheirFirstQso) {
  Convert({{.number = 1, .call = "DL1AA", .locator = "JO59AA", .points = 10},
           {.number = 2, .call = "DL2BB", .locator = "JO59XX", .points = 20},
           {.number = 3, .call = "DL3CC", .locator = kWipe, .points = 0},
           {.number = 4, .call = "DL4DD", .locator = "JO5", .points = 30},
           {.number = 5, .call = "DL5EE", .locator = "JO50AA", .points = 40}});
  std::string flags;
  // A dash stands for an empty flag, so that the place in the string gives the QSO.
  for (const EdiQso& q : storage.qsos) flags += q.newSquare.empty() ? '-' : 'N';
  EXPECT_EQ(flags, "N--NN");
  EXPECT_EQ(storage.totals.squareCount, 3);  // JO59, JO5, JO50
}

// SA1XY falls to SM through the second prefix in that table row. OK1AB fits both OK1 and OK and
// goes to the longer one, which leaves OK still new for OK2AB.
TEST_F(EdiTest, CountriesByLongestPrefixCountOnce) {
  Convert({{.number = 1, .call = "SM7ABC", .locator = "JO65AA", .points = 10},
           {.number = 2, .call = "SA1XY", .locator = "JO65AA", .points = 10},
           {.number = 3, .call = "OK1AB", .locator = "JO60AA", .points = 10},
           {.number = 4, .call = "OK2AB", .locator = "JO60AA", .points = 10},
           {.number = 5, .call = "ZZ1ZZ", .locator = "JO60AA", .points = 10},
           {.number = 6, .call = "DL1AA", .locator = kWipe, .points = 0},
           {.number = 7, .call = "DL2BB", .locator = "JO50AA", .points = 10}});
  std::string flags;
  for (const EdiQso& q : storage.qsos) flags += q.newCountry.empty() ? '-' : 'N';
  // SM, SM again, OK1, OK, unknown, wiped, DL (the wiped DL did not count)
  EXPECT_EQ(flags, "N-NN--N");
  EXPECT_EQ(storage.totals.countryCount, 4);
}

// The wiped QSO and the one with 0 points count among the five QSOs but add nothing: 120 + 480 +
// 480 = 1080. Of the two contacts at 480 the earlier one, DL2BB, has to stay the longest.
TEST_F(EdiTest, TotalsAndTheLongestContactTheFirstOfATie) {
  Convert({{.number = 1, .call = "DL1AA", .locator = "JO50AA", .points = 120},
           {.number = 2, .call = "DL2BB", .locator = "JN59AA", .points = 480},
           {.number = 3, .call = "DL3CC", .locator = "JN58AA", .points = 480},
           {.number = 4, .call = "DL4DD", .locator = kWipe, .points = 0},
           {.number = 5, .call = "DL5EE", .locator = "JO40AA", .points = 0}});
  const EdiTotals& t = storage.totals;
  EXPECT_EQ(t.qsoCount, 5);
  EXPECT_EQ(t.totalPoints, 1080);
  EXPECT_EQ(t.longestDistance, 480);
  EXPECT_EQ(t.longestCall, "DL2BB");
  EXPECT_EQ(t.longestLocator, "JN59AA");
}

// Past 240 squares (99 countries) the file still claims them all; the
// flag stops.
TEST_F(EdiTest, SquaresAndCountriesPastTheFlaggedListsKeepCounting) {
  std::string log;
  std::string table;
  for (int i = 0; i < 250; ++i) {
    auto letter = [](int v) { return static_cast<char>('A' + v % 26); };
    // Gives 250 different squares: i = 123 makes "BC35", and "AA" completes the locator.
    const std::string square{letter(i / 100), letter(i / 10 % 10), static_cast<char>('0' + i % 10), '5'};
    // The two letters count in base 26, so i = 123 gives "QET", and no prefix repeats within the
    // 250.
    const std::string prefix{'Q', letter(i / 26), letter(i)};
    // Just the first 105 prefixes enter the table; the other 145 calls have no country, which
    // keeps the country total at 105.
    if (i < 105) table += prefix + "," + prefix + ",\r\n";
    log += Bytes(Record({.number = i + 1, .call = prefix + "1AA", .locator = square + "AA", .points = 1}));
  }
  // Replaces the fixture's small table and has to come before ConvertLog, which looks the calls up
  // in it.
  ediconvert::countryTable = korvant::ParseCountryTable(table);
  ConvertLog(log);
  EXPECT_EQ(storage.totals.squareCount, 250);
  EXPECT_EQ(storage.totals.countryCount, 105);
  // Indexes start at 0: qsos[239] brings the 240th square, the last to be flagged, and qsos[98]
  // the 99th country.
  EXPECT_EQ(storage.qsos[239].newSquare, "N");
  EXPECT_EQ(storage.qsos[240].newSquare, "");
  EXPECT_EQ(storage.qsos[98].newCountry, "N");
  EXPECT_EQ(storage.qsos[99].newCountry, "");
}

// The totals cover the three QSOs that fit, 3 x 10 = 30 points, while the notice still has to give
// the five that the log holds.
TEST_F(EdiTest, ReadingStopsAtTheCapacityAndSaysSo) {
  SetUpStorage(3);
  std::string log;
  for (int n = 1; n <= 5; ++n) log += Bytes(Record({.number = n, .call = "DL1AA", .locator = "JO50AA", .points = 10}));
  ConvertLog(log);
  EXPECT_EQ(storage.totals.qsoCount, 3);
  EXPECT_EQ(storage.lines.size(), 3u);
  EXPECT_EQ(storage.totals.totalPoints, 30);
  EXPECT_TRUE(NeedsNotice(storage));
  EXPECT_EQ(ConvertNotice(storage, "MYLOG.144"), " MYLOG.144: 5 QSOs, only the first 3 converted ");
}

TEST_F(EdiTest, CutShortLastRecordIsLeftOutAndTold) {
  // The second record keeps just its first 20 bytes, the number that the notice must report.
  std::string log = Bytes(Record({.number = 1, .call = "DL1AA", .locator = "JO50AA", .points = 10})) +
                    Bytes(Record({.number = 2, .call = "DL2BB", .locator = "JO50AA", .points = 10})).substr(0, 20);
  ConvertLog(log);
  EXPECT_EQ(storage.totals.qsoCount, 1);
  EXPECT_EQ(ConvertNotice(storage, "MYLOG.144"), " MYLOG.144: the last 20 bytes are a QSO cut short, left out ");
  SetUpStorage(kMaxQsoSlots);
  // The first 58 bytes are record 1 alone, so nothing is left over and no notice is due.
  ConvertLog(log.substr(0, 58));
  EXPECT_FALSE(NeedsNotice(storage));
}

// Needs a machine with memory for the full storage. A smaller capacity can be worked with, as the
// run with 3 slots shows, but it fails here.
TEST(EdiStorage, CapacityIsTheFullStorageWhenMemoryAllows) { EXPECT_EQ(StorageCapacity(), kMaxQsoSlots); }

}  // namespace
}  // namespace ediconvert_test
