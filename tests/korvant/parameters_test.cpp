/*
 * Checks the text file that keeps a contest's settings: eleven lines in fixed order, from own call
 * to contest name. WriteParameters and ReadParameters go through the disk and take the file name
 * from baseName, while ParseParameters is fed text directly, with a file name that serves its
 * error messages. Unknown modes, bands and ports fall back quietly, but a malformed number or a
 * file error ends the program.
 */
#include "korvant/data/parameters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/platform/files.h"
#include "console/platform/ports.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

namespace files = console::platform::files;
using testsupport::ScratchDir;

// The address every unmatched port falls back to.
uint16_t FirstParallelControl() { return static_cast<uint16_t>(console::PrinterPortBase(1) + 2); }

ContestParameters Sample() {
  ContestParameters p;
  p.baseName = "MYLOG";
  p.ownCall = "QX1ABC";
  p.ownLocator = "JO59JX";
  p.operators = "QX1ABC QX2DEF";
  p.homeAddress = "Main street 1, Sometown";
  p.portableAddress = "Hill top";
  p.category = "MULTI-OP";
  // Must be a port that reading accepts, or the written address would come back changed and the
  // round trip would not match.
  p.cwPortAddress = FirstParallelControl();
  p.activityTicks = 123456;
  p.dbaseMode = DbaseMode::ON;
  p.bandIndex = 4;
  p.contestName = "SUMMER CONTEST";
  return p;
}

TEST(Parameters, WrittenAsElevenCrLfLinesAndReadBack) {
  ScratchDir dir;
  ContestParameters p = Sample();
  WriteParameters(p);
  std::string expected = "QX1ABC\r\nJO59JX\r\nQX1ABC QX2DEF\r\nMain street 1, Sometown\r\nHill top\r\nMULTI-OP\r\n" +
                         std::to_string(p.cwPortAddress) + "\r\n123456\r\nON\r\n4\r\nSUMMER CONTEST\r\n";
  EXPECT_EQ(files::ReadAll("MYLOG.PAR").value_or(""), expected);

  ContestParameters q;
  // The base name is not among the eleven lines; it has to be set before reading because it
  // selects MYLOG.PAR.
  q.baseName = "MYLOG";
  ASSERT_TRUE(ReadParameters(q));
  // Formatting what was read compares the eleven values in one step.
  EXPECT_EQ(FormatParameters(q), expected);
  // The position is worked out from the locator and is the centre of its square. For JO59JX the
  // longitude is 0 (J) + 10 (5) + 9/12 (J), plus half of a 1/12 degree square; the latitude is 50
  // (O) + 9 + 23/24 (X), plus half of 1/24.
  EXPECT_NEAR(q.ownPosition.longitude, 10.0 + 0.75 + 1.0 / 24, 1e-9);
  EXPECT_NEAR(q.ownPosition.latitude, 59.0 + 23.0 / 24 + 1.0 / 48, 1e-9);

  ContestParameters missing;
  missing.baseName = "OTHER";
  EXPECT_FALSE(ReadParameters(missing)) << "no ParameterFile is a new contest";
}

TEST(Parameters, LinesAreCutAtTheirReadWidths) {
  std::string long300(300, 'x');
  std::string text = std::string(40, 'C') + "\r\n" + std::string(40, 'L') + "\r\n" + std::string(40, 'O') + "\r\n" +
                     long300 + "\r\n" + long300 + "\r\n" + "SINGLE-OP-TOO-LONG\r\n" + "0\r\n0\r\n" + "AUTOMATIC\r\n" +
                     "2\r\n" + std::string(40, 'N') + "\r\n";
  ContestParameters p;
  ParseParameters(text, "T.PAR", p);
  EXPECT_EQ(p.ownCall.size(), 35u);
  EXPECT_EQ(p.ownLocator.size(), 35u);
  EXPECT_EQ(p.operators.size(), 35u);
  EXPECT_EQ(p.homeAddress.size(), 255u);
  EXPECT_EQ(p.portableAddress.size(), 255u);
  // The category is cut at 12 characters.
  EXPECT_EQ(p.category, "SINGLE-OP-TO");
  EXPECT_EQ(p.contestName.size(), 35u);
  // "AUTOMATIC" is cut to "AUTOMA", which is no mode: the mode stays.
  EXPECT_EQ(p.dbaseMode, DbaseMode::AU);
}

TEST(Parameters, DatabaseModeAndBandOnlyChangeForKnownValues) {
  struct Case {
    const char* mode;
    const char* band;
    DbaseMode before;
    DbaseMode after;
    int bandAfter;
  };
  // Modes match in capitals only, so "on" leaves OFF in place. Bands 0 and 9 lie outside 1 to 8
  // and are ignored.
  const Case cases[] = {
      {"AU", "1", DbaseMode::OFF, DbaseMode::AU, 1},   {"ON", "8", DbaseMode::AU, DbaseMode::ON, 8},
      {"OFF", "3", DbaseMode::AU, DbaseMode::OFF, 3},  {"on", "2", DbaseMode::OFF, DbaseMode::OFF, 2},
      {"XX", "9", DbaseMode::ON, DbaseMode::ON, 5},    {"", "0", DbaseMode::OFF, DbaseMode::OFF, 5},
  };
  for (const Case& c : cases) {
    ContestParameters p;
    p.dbaseMode = c.before;
    // No case stores band 5, so finding 5 afterwards proves that the stored value was refused.
    p.bandIndex = 5;
    ParseParameters(std::string("A\r\nJO59JX\r\n\r\n\r\n\r\nSINGLE-OP\r\n748\r\n0\r\n") + c.mode + "\r\n" + c.band +
                        "\r\n\r\n",
                    "T.PAR", p);
    EXPECT_EQ(p.dbaseMode, c.after) << c.mode;
    EXPECT_EQ(p.bandIndex, c.bandAfter) << c.band;
  }
  EXPECT_EQ(DbaseModeText(DbaseMode::OFF), "OFF");
}

TEST(Parameters, KeyingPortMustBeAControlRegisterOfAListedPort) {
  // A serial port is keyed at base + 4 (0x3F8 gives 0x3FC), a parallel one at base + 2 (0x378
  // gives 0x37A). The 0 in the parallel list is an absent port, so address 2 must not pass as 0 +
  // 2.
  const std::vector<uint16_t> serial{0x3F8, 0x2F8};
  const std::vector<uint16_t> parallel{0x378, 0};
  struct Case {
    uint16_t stored, kept;
  };
  // The base 0x3F8 itself is refused, as is 0x3EC, whose base 0x3E8 is not listed. Refused values
  // become 0x37A, the control register of the first parallel port.
  for (const Case& c : {Case{0x3FC, 0x3FC}, Case{0x2FC, 0x2FC}, Case{0x37A, 0x37A}, Case{0x3F8, 0x37A},
                        Case{0x3EC, 0x37A}, Case{748, 0x37A}, Case{2, 0x37A}, Case{0, 0x37A}})
    EXPECT_EQ(ValidCwPortAddress(c.stored, serial, parallel), c.kept) << c.stored;

  // Through the file, against the ports this machine reports.
  ContestParameters p;
  ParseParameters("A\r\nJO59JX\r\n\r\n\r\n\r\nSINGLE-OP\r\n1\r\n0\r\nAU\r\n2\r\n\r\n", "T.PAR", p);
  EXPECT_EQ(p.cwPortAddress, FirstParallelControl());
}

TEST(Parameters, ShortFileReadsEmptyLinesAsBlanksAndZero) {
  ContestParameters p;
  ParseParameters("QX1ABC\r\nJO59JX\r\n", "T.PAR", p);
  EXPECT_EQ(p.ownCall, "QX1ABC");
  EXPECT_EQ(p.activityTicks, 0u);
  // A missing band line is no valid band, so the starting value 2 stays.
  EXPECT_EQ(p.bandIndex, 2);
  EXPECT_EQ(p.contestName, "");
}

// An old Mac editor ends lines with CR alone: read as the same eleven
// lines, and written back with CR LF, the station data whole.
TEST(Parameters, CrOnlyLineEndsAreLines) {
  ScratchDir dir;
  files::Replace("MYLOG.PAR", "QX1ABC\rJO59JX\rQX1ABC QX2DEF\rMain street 1\rHill top\rMULTI-OP\r890\r4711\rON\r4\rSUMMER\r");
  ContestParameters p;
  p.baseName = "MYLOG";
  ASSERT_TRUE(ReadParameters(p));
  EXPECT_EQ(p.ownCall, "QX1ABC");
  EXPECT_EQ(p.ownLocator, "JO59JX");
  EXPECT_EQ(p.operators, "QX1ABC QX2DEF");
  EXPECT_EQ(p.portableAddress, "Hill top");
  EXPECT_EQ(p.category, "MULTI-OP");
  EXPECT_EQ(p.activityTicks, 4711u);
  EXPECT_EQ(p.dbaseMode, DbaseMode::ON);
  EXPECT_EQ(p.bandIndex, 4);
  EXPECT_EQ(p.contestName, "SUMMER");
  WriteParameters(p);
  EXPECT_EQ(files::ReadAll("MYLOG.PAR").value_or("").substr(0, 16), "QX1ABC\r\nJO59JX\r\n");
}

TEST(ParametersDeathTest, BadNumbersAndFileErrorsEndTheProgram) {
  ScratchDir dir;
  ContestParameters p = Sample();
  // Death checks run their statement in a child process, so p still holds the sample and its base
  // name for the file checks below.
  EXPECT_DEATH(ParseParameters("A\r\nB\r\n\r\n\r\n\r\nSINGLE-OP\r\n7x8\r\n0\r\nAU\r\n2\r\n\r\n", "T.PAR", p),
               "line 7 of T\\.PAR");
  // 2^32 ticks do not fit the count: invalid, not wrapped to 0.
  EXPECT_DEATH(ParseParameters("A\r\nB\r\n\r\n\r\n\r\nSINGLE-OP\r\n748\r\n4294967296\r\nAU\r\n2\r\n\r\n", "T.PAR", p),
               "line 8 of T\\.PAR");
  // A directory in the file's place exists but cannot be read, unlike an absent file, which just
  // makes ReadParameters return false.
  std::filesystem::create_directory("MYLOG.PAR");
  EXPECT_DEATH(ReadParameters(p), "I/O error.*MYLOG\\.PAR");
  EXPECT_DEATH(WriteParameters(p), "I/O error.*MYLOG\\.PAR");
}

}  // namespace
}  // namespace korvant
