/*
 * Compares the text that BuildEdiFile makes from a header and the converted storage, byte for byte
 * or by single lines, and checks how WriteEdiFile puts it on disk. The header lines come from the
 * EdiHeader, the claims and QSO records from the storage, so a log has to be converted before the
 * text is built. NumberedHeader and ExpectedHead work as a pair: the values name their field
 * numbers, so a swapped or lost field shows in the comparison.
 */
#include "ediconvert/edifile.h"

#include <gtest/gtest.h>

#include "console/platform/files.h"
#include "tests/ediconvert/fixture.h"

namespace ediconvert_test {
namespace {

using namespace ediconvert;

// A header whose every field says which it is.
EdiHeader NumberedHeader() {
  EdiHeader h;
  // Header fields count from 1, and the last one is kHeaderFields itself.
  for (int n = 1; n <= kHeaderFields; ++n) h[n] = "f" + std::to_string(n);
  // Comes after the loop because it replaces the "f8" and "f9" put there.
  h[field::Section] = "Single operator";
  h[field::Band] = "144 MHz";
  return h;
}

// The file written from the key table by hand, field numbers in place of
// the values.
std::string ExpectedHead(const std::string& claims) {
  // Fields 2 and 3 share the TDate line, and 27 and 28 share SAntH; PExch stays empty and field 15
  // has no line. The remarks, fields 29 to 31, are left to the caller, since they follow the
  // claims.
  return "[REG1TEST;1]\r\nTName=f1\r\nTDate=f2;f3\r\nPCall=f4\r\nPWWLo=f5\r\nPExch=\r\nPAdr1=f6\r\n"
         "PAdr2=f7\r\nPSect=Single operator\r\nPBand=144 MHz\r\nPClub=f10\r\nRName=f11\r\nRCall=f12\r\n"
         "RAdr1=f13\r\nRAdr2=f14\r\nRPoCo=f16\r\nRCity=f17\r\nRCoun=f18\r\nRPhon=f19\r\nRHBBS=f20\r\n"
         "MOpe1=f21\r\nMOpe2=f22\r\nSTXEq=f23\r\nSPowe=f24\r\nSRXEq=f25\r\nSAnte=f26\r\nSAntH=f27;f28\r\n" +
         claims;
}

TEST_F(EdiTest, WholeFileByteForByte) {
  const std::string wipe(6, '\xFE');
  // The dupe SM7ABC brings no points, yet its square and country still count: JO59, JO65 and JO60
  // make 3, as do QX, SM and OK1. The wiped QSO counts among the four QSOs and nowhere else.
  Convert({{.number = 1, .call = "QX1AB/P", .locator = "JO59JX", .points = 312},
           {.number = 2, .call = "SM7ABC", .rstSent = "59 ", .rstRcvd = "59 ", .serial = "005", .mode = "SSB",
            .locator = "JO65AA", .points = 0},
           {.number = 3, .call = "QX2CD", .locator = wipe},
           {.number = 4, .call = "OK1AB", .locator = "JO60AA", .points = 412}});
  EdiHeader h = NumberedHeader();
  h[30] = "";  // an empty remarks line is left out
  // The points add up to 312 + 0 + 0 + 412 = 724, which is also the score, as the bonus lines are
  // all 0.
  const std::string expected =
      ExpectedHead(
          "CQSOs=4;1\r\nCQSOP=724\r\nCWWLs=3;0;1\r\nCWWLB=0\r\nCExcs=0;0;1\r\nCExcB=0\r\nCDXCs=3;0;1\r\n"
          "CDXCB=0\r\nCToSc=724\r\nCODXC=OK1AB;JO60AA;412\r\n") +
      "[Remarks]\r\nf29\r\nf31\r\n[QSORecords;4]\r\n"
      "230617;1405;QX1AB/P;2;599;001;599;012;;JO59JX;312;;N;N;\r\n"
      "230617;1405;SM7ABC;1;59;002;59;005;;JO65AA;0;;N;N;D\r\n"
      "230617;1405;ERROR;;;003;;;;;0;;;;\r\n"
      "230617;1405;OK1AB;2;599;004;599;012;;JO60AA;412;;N;N;\r\n";
  EXPECT_EQ(BuildEdiFile(h, storage), expected);
}

// A control byte from a damaged log or header file would end an EDI line
// early, or be a command to a printer: each goes out as a blank.
TEST_F(EdiTest, ControlBytesGoOutAsBlanks) {
  // Some literals are split because a \x escape takes in every hex digit after it: "\x0C5" would
  // be the single byte C5.
  Convert({{.number = 1, .call = "QX\x1B@1AB", .rstSent = "5\r9", .serial = "0\n2", .locator = "JO59JX", .points = 312},
           {.number = 2, .time = "14\x0C" "5", .call = "SM7ABC", .locator = "JO\x07" "5AA", .points = 40}});
  EdiHeader h = NumberedHeader();
  h[field::Callsign] = "OK1\x1B" "XYZ";
  // Unfiltered, this remark would put a second CQSOs line into the file.
  h[29] = "RIG\r\nCQSOs=99;1";
  const std::string edi = BuildEdiFile(h, storage);
  std::string stray;
  // Steps over each CR LF pair as a whole, so a CR or LF standing alone is collected as stray. The
  // cast keeps bytes from 80 up from comparing as negative.
  for (std::size_t i = 0; i < edi.size(); ++i)
    if (edi.compare(i, 2, "\r\n") == 0)
      ++i;
    else if (static_cast<unsigned char>(edi[i]) < 32)
      stray += edi[i];
  EXPECT_EQ(stray, "");
  // Inside the report the blank goes as well, so "5\r9" gives 59, while the serial keeps it as "0
  // 2". The CODXC line repeats the call and must be cleaned too.
  for (const char* text : {"PCall=OK1 XYZ\r\n", "[Remarks]\r\nRIG  CQSOs=99;1\r\n",
                           "230617;1405;QX @1AB;2;59;001;599;0 2;;JO59JX;312;;N;N;\r\n",
                           "230617;14 5;SM7ABC;2;599;002;599;012;;JO 5AA;40;;N;N;\r\n",
                           "CODXC=QX @1AB;JO59JX;312\r\n"})
    EXPECT_NE(edi.find(text), std::string::npos) << text << "\n" << edi;
}

TEST_F(EdiTest, EmptyLogClaimsNothing) {
  // With no QSO the claims stay in the file as zeros, CODXC keeps its separators, and the
  // [Remarks] heading stands although all three remarks are empty.
  ConvertLog("");
  EdiHeader h = NumberedHeader();
  h[29] = h[30] = h[31] = "";
  EXPECT_EQ(BuildEdiFile(h, storage),
            ExpectedHead("CQSOs=0;1\r\nCQSOP=0\r\nCWWLs=0;0;1\r\nCWWLB=0\r\nCExcs=0;0;1\r\nCExcB=0\r\n"
                         "CDXCs=0;0;1\r\nCDXCB=0\r\nCToSc=0\r\nCODXC=;;0\r\n") +
                "[Remarks]\r\n[QSORecords;0]\r\n");
}

// One shared square leaves the country as the only thing that varies; F1ABC counts as the sixth
// despite its 0 points.
TEST_F(EdiTest, FiveCountriesAreClaimed) {
  Convert({{.number = 1, .call = "SM7ABC", .locator = "JO65AA", .points = 1},
           {.number = 2, .call = "QX1AB", .locator = "JO65AA", .points = 1},
           {.number = 3, .call = "OK1AB", .locator = "JO65AA", .points = 1},
           {.number = 4, .call = "OK2AB", .locator = "JO65AA", .points = 1},
           {.number = 5, .call = "DL1AB", .locator = "JO65AA", .points = 1},
           {.number = 6, .call = "F1ABC", .locator = "JO65AA", .points = 0}});
  EXPECT_NE(BuildEdiFile(EdiHeader{}, storage).find("\r\nCDXCs=6;0;1\r\n"), std::string::npos);
  // Starts the country list over, or the five calls below would add to the six already counted.
  SetUpStorage(kMaxQsoSlots);
  Convert({{.number = 1, .call = "SM7ABC", .locator = "JO65AA", .points = 1},
           {.number = 2, .call = "QX1AB", .locator = "JO65AA", .points = 1},
           {.number = 3, .call = "OK1AB", .locator = "JO65AA", .points = 1},
           {.number = 4, .call = "OK2AB", .locator = "JO65AA", .points = 1},
           {.number = 5, .call = "DL1AB", .locator = "JO65AA", .points = 1}});
  EXPECT_NE(BuildEdiFile(EdiHeader{}, storage).find("\r\nCDXCs=5;0;1\r\n"), std::string::npos);
}

TEST_F(EdiTest, WritingReplacesAnOldFileWhole) {
  // The old file is far longer than the new text, so a tail left behind would show in the
  // comparison.
  WriteFile("OUT.EDI", std::string(5000, 'x'));
  Convert({{.number = 1, .call = "DL1AA", .locator = "JO50AA", .points = 10}});
  WriteEdiFile("out.edi", EdiHeader{}, storage);  // the old name in another case
  EXPECT_EQ(ReadFile("OUT.EDI"), BuildEdiFile(EdiHeader{}, storage));
  // The existing file must have been reused, with no second one beside it under the lower-case
  // name.
  EXPECT_FALSE(ReadFile("out.edi"));
}

}  // namespace
}  // namespace ediconvert_test
