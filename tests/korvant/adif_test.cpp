/*
 * Checks the ADIF export at three depths: AdifRecord turns one QSO into text, BuildAdif gathers
 * the band logs into a text plus a list of what was left out, and ExportAdif asks, writes and
 * reports on screen. The tests put raw QSO records into band files, queue the keys first, then run
 * the export and compare the file and the message on row 19. Keys must be queued in the order the
 * questions appear, since a prompt that finds none throws OutOfKeys.
 */
#include "korvant/engine/output/adif.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/platform/keyboard.h"

#include "korvant/data/logfile.h"
#include "korvant/app/adifexport.h"
#include "korvant/app/commands.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

class AdifTest : public OutputTest {
 protected:
  // A band log is these records back to back with nothing between them, so joining the results
  // makes a whole file.
  static std::string Bytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
  static std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += hl::RowText(r) + "\n";
    return s;
  }
  // Appears as 060626 in the header line. The text built with it is also compared with a file from
  // ExportAdif, so the fixture's clock has to stand on the same day.
  static constexpr console::platform::DateTime kToday{2026, 6, 6, 12, 0, 0, 0};
};

TEST_F(AdifTest, TheExampleQso) {
  QsoRecord q = Log(1, "QQ9QQ", "JO59JX", 400, "CW ", "050699", "1234");
  // Lengths count the text without padding: "CW " gives mode:2. The date 050699 is day, month,
  // year and becomes 19990605, and band 2 with CW gives 144.050 MHz.
  EXPECT_EQ(AdifRecord(q, 2),
            "<call:5>QQ9QQ <qso_date:8:d>19990605 <time_on:4>1234 <freq:9>00144.050 \r\n"
            "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <gridsquare:6>JO59JX <eor>\r\n"
            "\r\n");
}

TEST_F(AdifTest, FieldsOfOneQso) {
  struct Case {
    const char* what;
    const char* call;
    const char* date;
    const char* mode;
    int band;
    bool wiped;
    // Matched anywhere in the record, so a row checks just the field it is about. The year rows
    // pin the century switch: 90 becomes 2090, 91 becomes 1991.
    const char* expected;  // a part of the record
  } cases[] = {
      {"a 14-character call is cut to 12", "QX1ABCDEFGHIJK", "050626", "SSB", 2, false, "<call:12>QX1ABCDEFGHI "},
      {"blanks leave the call", "QX1 AB/P", "050626", "SSB", 2, false, "<call:7>QX1AB/P "},
      {"year 91 is 1991", "QX1AB", "010191", "SSB", 2, false, "<qso_date:8:d>19910101 "},
      {"year 90 is 2090", "QX1AB", "311290", "SSB", 2, false, "<qso_date:8:d>20901231 "},
      {"year 99 is 1999", "QX1AB", "150799", "SSB", 2, false, "<qso_date:8:d>19990715 "},
      {"year 26 is 2026", "QX1AB", "060626", "SSB", 2, false, "<qso_date:8:d>20260606 "},
      {"SSB on 10 GHz", "QX1AB", "060626", "SSB", 8, false, "<freq:9>10368.200 "},
      {"CW on 50 MHz", "QX1AB", "060626", "CW ", 1, false, "<freq:9>00050.090 \r\n<mode:2>CW "},
      {"SSB on 2.3 GHz", "QX1AB", "060626", "SSB", 5, false, "<freq:9>02320.200 \r\n<mode:3>SSB "},
      {"CW on 5.7 GHz", "QX1AB", "060626", "CW ", 7, false, "<freq:9>05668.050 "},
      {"the reports without blanks", "QX1AB", "060626", "SSB", 2, false, "<rst_sent:2>59 <rst_rcvd:2>59 <grid"},
      {"a wiped QSO has no gridsquare", "QX1AB", "060626", "SSB", 2, true, "<rst_rcvd:2>59 <eor>\r\n\r\n"},
  };
  for (const Case& c : cases) {
    QsoRecord q = Log(1, c.call, "JO59JX", 100, c.mode, c.date);
    if (c.wiped) MarkWiped(q);
    std::string record = AdifRecord(q, c.band);
    EXPECT_NE(record.find(c.expected), std::string::npos) << c.what << "\n" << record;
    // The expected part covers only the record's end, so a gridsquare placed earlier needs its own
    // check.
    if (c.wiped) {
      EXPECT_EQ(record.find("gridsquare"), std::string::npos) << c.what;
    }
  }
}

TEST_F(AdifTest, ExportsEveryBandFileOnDisk) {
  QsoRecord a = Log(1, "QX1AB", "JO70AA", 73, "SSB", "050626", "1405");
  QsoRecord b = Log(2, "QX2AB", "JO71AA", 80, "CW ", "050626", "1410");
  // QSO numbers start again at 1 in each band's log.
  QsoRecord c = Log(1, "QX3AB", "JO72AA", 90, "CW ", "060626", "0800");
  cp::files::Replace("EVHF.144", Bytes(a) + Bytes(b));
  cp::files::Replace("EVHF.432", "");  // empty: skipped
  cp::files::Replace("EVHF.10G", Bytes(c));
  cp::files::Replace("OTHER.50", Bytes(a));  // another contest
  EXPECT_TRUE(RunCallFieldCommand("ADIF"));
  // Records follow band order, 144 MHz (2) before 10 GHz (8), under a single header line.
  std::string expected = "Export from KORVANT ver 5.45 *** OK1XYZ *** 060626 <eoh>\r\n" + AdifRecord(a, 2) +
                         AdifRecord(b, 2) + AdifRecord(c, 8);
  EXPECT_EQ(ReadFile("EVHF.ADI"), expected);
  EXPECT_EQ(hl::RowText(19).substr(13, 31), " CONVERSION READY -> EVHF.ADI !");
}

TEST_F(AdifTest, AnExistingFileIsOverwrittenOnlyAfterY) {
  cp::files::Replace("EVHF.144", Bytes(Log(1, "QX1AB", "JO70AA", 73)));
  // The lower-case name must be recognised as the existing export, and the new text must land in
  // it.
  cp::files::Replace("evhf.adi", "old");
  // Enter counts as no, so only an explicit y overwrites.
  for (char answer : {'n', '\r', 'N'}) {
    hl::PushKey(static_cast<uint16_t>(answer));
    hl::PushKey('x');  // waiting behind the answer: discarded
    ExportAdif();
    EXPECT_EQ(ReadFile("evhf.adi"), "old") << answer;
    EXPECT_EQ(hl::KeysLeft(), 0u);
  }
  hl::PushKey('y');
  ExportAdif();
  EXPECT_EQ(ReadFile("evhf.adi").substr(0, 11), "Export from");
  EXPECT_FALSE(cp::files::Exists("EVHF.ADI.tmp"));
}

// A band log cut short in its last record, and one that cannot be read: the
// rest is exported, and the box says what is missing before the message
// line says the export is only a part.
TEST_F(AdifTest, WhatIsLeftOutOfABandLogIsTold) {
  QsoRecord a = Log(1, "QX1AB", "JO70AA", 73);
  QsoRecord b = Log(2, "QX2AB", "JO71AA", 80, "CW ");
  cp::files::Replace(LogFileName("EVHF", 2), Bytes(a) + Bytes(b).substr(0, 7));
  // A directory under the log's name can be found but not read, which gives error 21.
  std::filesystem::create_directory(LogFileName("EVHF", 3));
  // A good log after the unreadable one shows that the export carries on to later bands.
  cp::files::Replace(LogFileName("EVHF", 8), Bytes(b));
  AdifExport ex = BuildAdif(kToday);
  EXPECT_EQ(ex.text, "Export from KORVANT ver 5.45 *** OK1XYZ *** 060626 <eoh>\r\n" + AdifRecord(a, 2) +
                         AdifRecord(b, 8));
  ASSERT_EQ(ex.leftOut.size(), 2u);
  EXPECT_EQ(ex.leftOut[0], " EVHF.144: last 7 bytes are a QSO cut short, left out of the ADIF file ");
  EXPECT_NE(ex.leftOut[1].find("I/O error 21"), std::string::npos) << ex.leftOut[1];
  EXPECT_NE(ex.leftOut[1].find("EVHF.432: left out of the ADIF file"), std::string::npos) << ex.leftOut[1];

  // No overwrite question comes first, because EVHF.ADI does not exist yet; the file is already
  // written when the box opens.
  EXPECT_THROW(ExportAdif(), hl::OutOfKeys);  // the box waits for a key
  EXPECT_NE(Screen().find("EVHF.144: last 7 bytes are a QSO cut short"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("EVHF.432: left out"), std::string::npos) << Screen();
  // The exception left the box open, so the dialogs are cleared before the next run.
  console::ResetDialogStack();
  hl::PushKeys({'y', ' '});  // overwrite the file just written; the box
  ExportAdif();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(hl::RowText(19).substr(13, 31), " PART CONVERTED   -> EVHF.ADI !");
  EXPECT_EQ(ReadFile("EVHF.ADI"), ex.text);
}

// An ADIF file that cannot be written is told in a box; given up, the
// contest goes on and the message line says there is no file.
TEST_F(AdifTest, AFailedWriteIsToldAndTheContestGoesOn) {
  cp::files::Replace(LogFileName("EVHF", 2), Bytes(Log(1, "QX1AB", "JO70AA", 73)));
  // A directory in the output's place makes the write fail even after the overwrite is agreed to.
  std::filesystem::create_directory("EVHF.ADI");
  hl::PushKey('y');  // "exist! Overwrite?"
  EXPECT_THROW(ExportAdif(), hl::OutOfKeys);
  EXPECT_NE(Screen().find("I/O error"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("EVHF.ADI"), std::string::npos) << Screen();
  console::ResetDialogStack();
  // The y answers the overwrite question, Esc gives up at the error box.
  hl::PushKeys({'y', console::platform::key::Esc});
  ExportAdif();
  EXPECT_EQ(hl::KeysLeft(), 0u);
  EXPECT_EQ(hl::RowText(19).substr(13, 31), " NO ADIF FILE     -> EVHF.ADI !");
  EXPECT_TRUE(std::filesystem::is_directory("EVHF.ADI"));
  // A failed write must not leave its temporary file behind.
  EXPECT_EQ(cp::files::FindAll("*.tmp").size(), 0u);
}

}  // namespace
}  // namespace korvant::testing
