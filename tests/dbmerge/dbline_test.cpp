/*
 * Checks the reading and writing of text records whose 15th byte is a raw band number and may
 * equal CR, LF or ^Z. SplitDbLines turns a whole byte string into lines, NextDbLine takes one line
 * at a time and advances a position held by the caller, and FormatDbLine builds the records that
 * some of the splitting tests feed back in.
 */
#include "korvant/data/dbline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvant::calldb::FormatDbLine;
using korvant::calldb::SplitDbLines;
using namespace std::string_literals;

// The call fills 8 columns and the locator 6, so the band byte that tests append lands at index
// 14.
const std::string kFourteen = "QX1AB   KP20LE";  // call and locator, no band byte

struct SplitCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// Position decides what a control byte means. A CR LF or LF within the first 14 bytes ends the
// line. As 15th byte, an LF is the band if another line end follows it, and a CR is the band if CR
// LF follows; otherwise they belong to the line end. ^Z ends the input only where a line would
// start. Bytes after the 15th are dropped up to the next line end.
TEST(SplitDbLines, ReadsEachLineAsFifteenBytesAndItsLineEnd) {
  // Strings with a zero byte need the s suffix, since a plain literal would stop at the zero.
  // "\x1a" is kept apart from "1AB" because the hex escape would swallow the digits after it.
  const std::vector<SplitCase> cases = {
      {"empty file", "", {}},
      {"one record", kFourteen + "\x02\r\n", {kFourteen + "\x02"}},
      {"last line without line end", kFourteen + "\x06", {kFourteen + "\x06"}},
      {"band byte 10 before CR LF", kFourteen + "\n\r\n", {kFourteen + "\n"}},
      {"band byte 13 before CR LF", kFourteen + "\r\r\n", {kFourteen + "\r"}},
      {"band byte 26 before CR LF",
       kFourteen + "\x1a\r\n" + kFourteen + "\x01\r\n",
       {kFourteen + "\x1a", kFourteen + "\x01"}},
      {"band byte 26 ends the file", kFourteen + "\x1a", {kFourteen + "\x1a"}},
      {"band byte 0", kFourteen + "\0\r\n"s, {kFourteen + "\0"s}},
      {"two records of band 10 in a row",
       kFourteen + "\n\r\n" + kFourteen + "\n\r\n",
       {kFourteen + "\n", kFourteen + "\n"}},
      {"14 characters and CR LF",
       kFourteen + "\r\n" + kFourteen + "\x02\r\n",
       {kFourteen, kFourteen + "\x02"}},
      {"14 characters and a lone LF", kFourteen + "\n" + kFourteen + "\n", {kFourteen, kFourteen}},
      {"band byte 10 before the LF of an LF-only file", kFourteen + "\n\n", {kFourteen + "\n"}},
      {"two records of band 10 in an LF-only file",
       kFourteen + "\n\n" + kFourteen + "\n\n",
       {kFourteen + "\n", kFourteen + "\n"}},
      {"14 characters at the end", kFourteen, {kFourteen}},
      {"short lines", "QX1AB\r\nQX2CD\nQX3EF", {"QX1AB", "QX2CD", "QX3EF"}},
      {"CR LF as 14th and 15th byte", "QX1AB   KP20L\r\nX", {"QX1AB   KP20L", "X"}},
      {"empty lines", "\r\n\n", {"", ""}},
      {"long line cut after the band byte",
       kFourteen + "\x02 worked 2025\r\nQX2CD\r\n",
       {kFourteen + "\x02", "QX2CD"}},
      {"long line without line end", kFourteen + "\x02 and more", {kFourteen + "\x02"}},
      {"lone CR is a character", "QX\r1AB\r\n", {"QX\r1AB"}},
      {"^Z after the last line end", kFourteen + "\x04\r\n\x1a", {kFourteen + "\x04"}},
      {"^Z alone", "\x1a", {}},
      {"^Z inside a line",
       "QX\x1a"
       "1AB\r\n",
       {"QX\x1a"
        "1AB"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitDbLines(c.bytes), c.lines) << c.what;
  }
}

// Round trip through FormatDbLine for all 256 values. A band byte mistaken for a line end or end
// mark would change the line count or shift later records.
TEST(SplitDbLines, EveryBandByteSurvivesItsOwnLine) {
  std::string file;
  for (int band = 0; band < 256; ++band)
    file += FormatDbLine("QX1AB", "KP20LE", static_cast<uint8_t>(band));
  std::vector<std::string> lines = SplitDbLines(file);
  ASSERT_EQ(lines.size(), 256u);
  for (int band = 0; band < 256; ++band) {
    EXPECT_EQ(lines[band], kFourteen + static_cast<char>(band)) << "band " << band;
  }
}

TEST(SplitDbLines, StopsAfterMaxLines) {
  std::string file;
  for (int k = 0; k < 10; ++k) file += FormatDbLine("QX" + std::to_string(k), "JO20AA", 1);
  // The second argument caps the number of lines, and the first four are kept in file order.
  std::vector<std::string> lines = SplitDbLines(file, 4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].substr(0, 3), "QX3");
}

TEST(SplitDbLines, GarbageGivesLinesOfAtMostFifteenBytes) {
  std::string garbage;
  // A fixed seed and wrapping unsigned arithmetic produce the same bytes on each run, so a failure
  // can be repeated.
  uint32_t x = 12345;
  for (int k = 0; k < 20000; ++k) {
    x = x * 1103515245 + 12345;
    garbage.push_back(static_cast<char>(x >> 16));
  }
  size_t total = 0;
  for (const std::string& line : SplitDbLines(garbage)) {
    EXPECT_LE(line.size(), 15u);
    total += line.size();
  }
  // Without this, a splitter that returned no lines would pass the loop above unnoticed.
  EXPECT_GT(total, 0u);
}

// Short fields are filled with blanks on the right, and long ones lose their tail: "QX1ABCDEFG"
// becomes "QX1ABCDE". A record is thus 8 + 6 + 1 bytes plus CR LF, 17 in all.
TEST(FormatDbLine, FillsAndCutsToTheFixedColumns) {
  EXPECT_EQ(FormatDbLine("QX1AB", "KP20LE", 2), "QX1AB   KP20LE\x02\r\n");
  EXPECT_EQ(FormatDbLine("QX1ABCDEFG", "KP20LEXX", 6), "QX1ABCDEKP20LE\x06\r\n");
  EXPECT_EQ(FormatDbLine("", "JO20", 0), "        JO20  \0\r\n"s);
}

}  // namespace

namespace {

// A reader that stops after some lines learns from the position where the
// bytes it has not looked at begin.
TEST(NextDbLine, LeavesThePositionBehindEachLineEnd) {
  using korvant::calldb::NextDbLine;
  // A full record takes 17 bytes and the note 7 with its LF, which gives the positions 17, 24 and
  // 41.
  const std::string bytes = kFourteen + "\n\r\n" + "; note\n" + kFourteen + "\x1a\r\n" + "\x1a";
  size_t pos = 0;
  EXPECT_EQ(NextDbLine(bytes, pos), kFourteen + "\n");
  EXPECT_EQ(pos, 17u);
  EXPECT_EQ(NextDbLine(bytes, pos), "; note");
  EXPECT_EQ(pos, 24u);
  EXPECT_EQ(NextDbLine(bytes, pos), kFourteen + "\x1a");
  EXPECT_EQ(pos, 41u);
  EXPECT_EQ(NextDbLine(bytes, pos), std::nullopt);  // the end-of-file mark
  // The position stays on the mark instead of moving past it.
  EXPECT_EQ(pos, 41u);
}

}  // namespace
