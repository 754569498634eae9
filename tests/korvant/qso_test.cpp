/*
 * Pins down the QSO record byte by byte, since its memory image is what the log file holds, and
 * checks the helpers that fill, read, wipe and stamp it. Texts go in through SetText, which writes
 * a length byte, the characters and zeros, and come out through Text. The last test turns to the
 * table of records, where the number of the next QSO decides whether there is room. Clock
 * correction and table are global, so the tests that change them put them back.
 */
#include "korvant/data/qso.h"
#include "korvant/state/qsotable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/platform/clock.h"
#include "console/platform/headless.h"

namespace korvant {
namespace {

namespace cp = console::platform;

std::string Bytes(const QsoRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
// Builds the expected image of one text field: length byte, characters, then zeros. The width
// includes the length byte, so a call of 14 characters takes 15 bytes.
std::string FieldBytes(std::string_view len, std::string_view chars, std::size_t width) {
  std::string s(len);
  s += chars;
  s.resize(width, '\0');
  return s;
}

// The nine text fields take 56 bytes and the points two more, 58 in all. A change in order or
// width would make existing log files unreadable.
TEST(QsoRecord, BytesLieWhereTheLogFileHasThem) {
  QsoRecord r{};
  SetText(r.number, NumberText(7));
  SetText(r.date, "060626");
  SetText(r.time, "1205");
  SetText(r.call, "QX1ABC/P");
  SetText(r.rstSent, "59 ");
  SetText(r.rstRcvd, "57 ");
  SetText(r.serialRcvd, PadSerial("5"));
  SetText(r.mode, ModeLabel(kSsb));
  SetText(r.locator, "JO59JX");
  // The points are stored low byte first, so 0x0525 becomes 25 05. Negative values are in two's
  // complement: -2 is FE FF.
  r.points = 1317;  // 0x0525

  std::string expected = FieldBytes("\x04", "   7", 5) + FieldBytes("\x06", "060626", 7) + FieldBytes("\x04", "1205", 5) +
                         FieldBytes("\x08", "QX1ABC/P", 15) + FieldBytes("\x03", "59 ", 4) + FieldBytes("\x03", "57 ", 4) +
                         FieldBytes("\x03", "005", 5) + FieldBytes("\x03", "SSB", 4) + FieldBytes("\x06", "JO59JX", 7) +
                         std::string("\x25\x05", 2);
  EXPECT_EQ(Bytes(r), expected);

  r.points = -2;
  EXPECT_EQ(Bytes(r).substr(56), std::string("\xFE\xFF", 2));
}

// The 17 letters are cut to the 14 the call field holds.
TEST(QsoRecord, TextIsCutAtItsWidthAndTheRestZeroed) {
  QsoRecord r{};
  SetText(r.call, "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(Text(r.call), "ABCDEFGHIJKLMN");
  SetText(r.call, "QX1A");
  EXPECT_EQ(Text(r.call), "QX1A");
  // Byte 0 is the length and bytes 1 to 4 hold QX1A, so byte 5 is the first one that must be zero.
  EXPECT_EQ(r.call.bytes[5], 0) << "a shorter text must not leave the old characters behind";
  // A length byte beyond the field (a damaged file) never reads past it.
  r.rstSent.bytes[0] = 200;
  EXPECT_EQ(Text(r.rstSent).size(), 3u);
}

// Numbers are right-aligned in four columns. The serial sent turns their blanks into zeros up to
// three digits, so 42 becomes 042 behind one blank, while 1234 fills the field.
TEST(QsoRecord, NumbersAndSerials) {
  struct Case {
    int n;
    const char* number;
    const char* serialSent;
  };
  for (const Case& c : {Case{1, "   1", " 001"}, Case{42, "  42", " 042"}, Case{123, " 123", " 123"},
                        Case{1234, "1234", "1234"}}) {
    EXPECT_EQ(NumberText(c.n), c.number);
    EXPECT_EQ(SerialSentText(NumberText(c.n)), c.serialSent) << c.n;
  }
  struct Pad {
    const char* typed;
    const char* stored;
  };
  // Padding stops at three digits and leaves longer serials alone. An empty serial stays empty, so
  // that IsComplete can still see it is missing.
  for (const Pad& p : {Pad{"7", "007"}, Pad{"42", "042"}, Pad{"123", "123"}, Pad{"0042", "0042"}, Pad{"", ""}})
    EXPECT_EQ(PadSerial(p.typed), p.stored) << p.typed;
}

// Number, date, time and mode are left empty in the full record, which shows that they are not
// required.
TEST(QsoRecord, CompleteNeedsCallReportsSerialAndLocator) {
  QsoRecord full{};
  SetText(full.call, "QX1AB");
  SetText(full.rstSent, "59 ");
  SetText(full.rstRcvd, "59 ");
  SetText(full.serialRcvd, "001");
  SetText(full.locator, "JO59JX");
  EXPECT_TRUE(IsComplete(full));
  // The plus turns each lambda into a plain function pointer, giving the list one common type.
  // Each round clears one field in a fresh copy, so that field alone makes the record incomplete.
  for (auto clear : {+[](QsoRecord& r) { SetText(r.call, ""); }, +[](QsoRecord& r) { SetText(r.rstSent, ""); },
                     +[](QsoRecord& r) { SetText(r.rstRcvd, ""); },
                     +[](QsoRecord& r) { SetText(r.serialRcvd, ""); },
                     +[](QsoRecord& r) { SetText(r.locator, ""); }}) {
    QsoRecord r = full;
    clear(r);
    EXPECT_FALSE(IsComplete(r));
  }
}

TEST(QsoRecord, WipedQsoKeepsEverythingButLocatorAndPoints) {
  QsoRecord r{};
  SetText(r.number, NumberText(3));
  SetText(r.time, "0815");
  SetText(r.date, "060626");
  SetText(r.call, "QX2XYZ");
  SetText(r.rstSent, "599");
  SetText(r.rstRcvd, "579");
  SetText(r.serialRcvd, "012");
  SetText(r.mode, ModeLabel(kCw));
  SetText(r.locator, "JN58RD");
  r.points = 812;
  QsoRecord before = r;

  MarkWiped(r);
  EXPECT_TRUE(IsWiped(r));
  EXPECT_EQ(Text(r.locator), std::string(6, '\xFE'));
  EXPECT_EQ(r.points, 0);
  // Compares all bytes before the locator, so number, date, time, call, reports, serial and mode
  // are covered at once.
  EXPECT_EQ(std::memcmp(&r, &before, offsetof(QsoRecord, locator)), 0);
}

// Bands count from 1 to 8; 0 and 9 give an empty label.
TEST(QsoRecord, FixedTables) {
  EXPECT_EQ(BandAt(8).extension, "10G");
  EXPECT_EQ(BandAt(8).mhzLabel, " 10:");
  EXPECT_EQ(BandAt(4).extension, "1G2");
  EXPECT_EQ(BandLabel(3), "432M");
  EXPECT_EQ(BandLabel(0), "");
  EXPECT_EQ(BandLabel(9), "");
  for (const Band& b : BandTable) EXPECT_EQ(b.mhzLabel.size(), 4u);
  EXPECT_EQ(ModeLabel(kCw), "CW ");
  EXPECT_EQ(DefaultReport(kSsb), "59 ");
  EXPECT_EQ(kLogHeaderLine.size(), 55u);
  EXPECT_EQ(kLogHeaderLine.substr(0, 8), "UTC\xCD\xCD\xCD\xCD" "C");
  EXPECT_EQ(kLogHeaderLine.back(), '\xCD');

  QsoRecord r{};
  SetText(r.mode, "SSB");
  EXPECT_EQ(ModeIndexOf(r), kSsb);
  // Only the exact text SSB reads as SSB. Anything else, even an empty field or small letters,
  // counts as CW.
  for (const char* other : {"CW ", "CW", "", "ssb"}) {
    SetText(r.mode, other);
    EXPECT_EQ(ModeIndexOf(r), kCw) << other;
  }
}

TEST(QsoRecord, StampCarriesTheTrueUtcMinute) {
  cp::headless::Start();
  struct Case {
    cp::DateTime t;
    // Added to the system time before the minute is cut off: 23:59:30 plus 45 seconds is 00:00:15
    // on the next day, so date and year change as well.
    int64_t correctionMs;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {{2026, 6, 6, 12, 0, 0, 0}, 0, "060626", "1200"},
      // The last second of an hour is still that hour's minute 59.
      {{2026, 6, 6, 12, 59, 59, 999}, 0, "060626", "1259"},
      {{2026, 12, 31, 23, 59, 30, 0}, 0, "311226", "2359"},
      // The operator's correction moves the stamp, across midnight too.
      {{2026, 12, 31, 23, 59, 30, 0}, 45000, "010127", "0000"},
      {{2026, 6, 6, 9, 5, 0, 0}, -6 * 60000, "060626", "0859"},
  };
  for (const Case& c : cases) {
    cp::SetClockCorrectionMs(c.correctionMs);
    cp::SetFakeSystemTime(c.t);
    QsoRecord r{};
    StampNow(r);
    EXPECT_EQ(Text(r.date), c.date) << c.time;
    EXPECT_EQ(Text(r.time), c.time);
  }
  // The correction would otherwise stay in force for the tests that follow.
  cp::SetClockCorrectionMs(0);
}

TEST(QsoTable, RecordsAreNumberedAndTheCapacityRefusesMore) {
  EXPECT_EQ(ComputeQsoCapacity(), kMaxQsoCapacity);

  CreateRecordTable(3);
  EXPECT_EQ(qsoTable.capacity, 3);
  EXPECT_EQ(qsoTable.newNumber, 1);
  EXPECT_EQ(Text(Qso(1).number), "   1");
  EXPECT_EQ(Text(Qso(3).number), "   3");
  EXPECT_TRUE(IsEmpty(Qso(2).call));
  // The next QSO's number may equal the capacity, which is the last free record; one more and the
  // table is full.
  qsoTable.newNumber = 3;
  EXPECT_TRUE(HasRoomForQso());
  qsoTable.newNumber = 4;
  EXPECT_FALSE(HasRoomForQso());
  // The entry line still has a record to edit when the band is full.
  EXPECT_EQ(Text(Qso(4).number), "   4");
  EXPECT_NE(LogFullMessage().find("3 QSOs"), std::string::npos);
  // Gives the shared table its full size back.
  CreateRecordTable();
  EXPECT_EQ(qsoTable.capacity, kMaxQsoCapacity);
}

}  // namespace
}  // namespace korvant
