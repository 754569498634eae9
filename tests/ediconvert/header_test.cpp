/*
 * Checks the contest header as text and as a file: FormatHeaderFile and ParseHeaderFile work on
 * strings, SaveHeaderFile and LoadHeaderFile go through header.dat. FieldAt supplies the file line
 * and read limit from which expected values are built. The remarks, field 29, stay out of the
 * file.
 */
#include "ediconvert/header.h"

#include <gtest/gtest.h>

#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;

TEST(HeaderFile, LinesInTheirPlacesWithLineSixEmpty) {
  EdiHeader h;
  for (int n = 1; n <= kHeaderFields; ++n) h[n] = "v" + std::to_string(n);
  std::string expected;
  for (int n = 1; n <= 5; ++n) expected += "v" + std::to_string(n) + "\r\n";
  expected += "\r\n";
  for (int n = 6; n <= 28; ++n) expected += "v" + std::to_string(n) + "\r\n";
  EXPECT_EQ(FormatHeaderFile(h), expected);  // no remarks
}

TEST(HeaderFile, ReadingCutsEachLineAtItsLimitAndKeepsTheRemarks) {
  std::string file;
  for (int line = 1; line <= kHeaderFileLines; ++line) file += std::string(70, static_cast<char>('@' + line)) + "\r\n";
  EdiHeader h;
  h[29] = "remark";
  ParseHeaderFile(file, h);
  for (int n = 1; n <= kKeptFields; ++n) {
    const HeaderField& f = FieldAt(n);
    EXPECT_EQ(h[n], std::string(static_cast<size_t>(f.readMax), static_cast<char>('@' + f.fileLine))) << "field " << n;
  }
  EXPECT_EQ(FieldAt(4).readMax, 14);
  EXPECT_EQ(h[4].size(), 14u);
  EXPECT_EQ(h[29], "remark");
}

TEST(HeaderFile, ShortFileLeavesTheMissingFieldsEmpty) {
  EdiHeader h;
  // A stale value proves that parsing clears fields the file does not reach.
  h[10] = "old";
  ParseHeaderFile("name\r\n20230617\n", h);  // a lone LF ends a line too
  EXPECT_EQ(h[1], "name");
  EXPECT_EQ(h[2], "20230617");
  EXPECT_EQ(h[3], "");
  EXPECT_EQ(h[10], "");
}

TEST_F(EdiTest, SaveWritesThroughAReplaceAndLoadReadsItBack) {
  EdiHeader h;
  // Filled exactly to the read limit, so nothing is cut on the way back.
  for (int n = 1; n <= kKeptFields; ++n) h[n] = std::string(static_cast<size_t>(FieldAt(n).readMax), 'a');
  WriteFile("header.dat", "old");
  SaveHeaderFile(h);
  EXPECT_EQ(ReadFile("header.dat"), FormatHeaderFile(h));
  EXPECT_FALSE(ReadFile("HEADER.DAT"));
  EdiHeader back;
  EXPECT_TRUE(LoadHeaderFile(back));
  for (int n = 1; n <= kKeptFields; ++n) EXPECT_EQ(back[n], h[n]) << n;
  std::filesystem::remove("header.dat");
  EXPECT_FALSE(LoadHeaderFile(back));
}

}  // namespace
}  // namespace ediconvert_test
