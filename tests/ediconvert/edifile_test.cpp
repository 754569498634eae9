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
  for (int n = 1; n <= kHeaderFields; ++n) h[n] = "f" + std::to_string(n);
  h[field::Section] = "Single operator";
  h[field::Band] = "144 MHz";
  return h;
}

// The file written from the key table by hand, field numbers in place of
// the values.
std::string ExpectedHead(const std::string& claims) {
  return "[REG1TEST;1]\r\nTName=f1\r\nTDate=f2;f3\r\nPCall=f4\r\nPWWLo=f5\r\nPExch=\r\nPAdr1=f6\r\n"
         "PAdr2=f7\r\nPSect=Single operator\r\nPBand=144 MHz\r\nPClub=f10\r\nRName=f11\r\nRCall=f12\r\n"
         "RAdr1=f13\r\nRAdr2=f14\r\nRPoCo=f16\r\nRCity=f17\r\nRCoun=f18\r\nRPhon=f19\r\nRHBBS=f20\r\n"
         "MOpe1=f21\r\nMOpe2=f22\r\nSTXEq=f23\r\nSPowe=f24\r\nSRXEq=f25\r\nSAnte=f26\r\nSAntH=f27;f28\r\n" +
         claims;
}

TEST_F(EdiTest, WholeFileByteForByte) {
  const std::string wipe(6, '\xFE');
  Convert({{.number = 1, .call = "QX1AB/P", .locator = "JO59JX", .points = 312},
           {.number = 2, .call = "SM7ABC", .rstSent = "59 ", .rstRcvd = "59 ", .serial = "005", .mode = "SSB",
            .locator = "JO65AA", .points = 0},
           {.number = 3, .call = "QX2CD", .locator = wipe},
           {.number = 4, .call = "OK1AB", .locator = "JO60AA", .points = 412}});
  EdiHeader h = NumberedHeader();
  h[30] = "";  // an empty remarks line is left out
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

TEST_F(EdiTest, EmptyLogClaimsNothing) {
  ConvertLog("");
  EdiHeader h = NumberedHeader();
  h[29] = h[30] = h[31] = "";
  EXPECT_EQ(BuildEdiFile(h, storage),
            ExpectedHead("CQSOs=0;1\r\nCQSOP=0\r\nCWWLs=0;0;1\r\nCWWLB=0\r\nCExcs=0;0;1\r\nCExcB=0\r\n"
                         "CDXCs=0;0;1\r\nCDXCB=0\r\nCToSc=0\r\nCODXC=;;0\r\n") +
                "[Remarks]\r\n[QSORecords;0]\r\n");
}

TEST_F(EdiTest, FiveCountriesAreClaimed) {
  Convert({{.number = 1, .call = "SM7ABC", .locator = "JO65AA", .points = 1},
           {.number = 2, .call = "QX1AB", .locator = "JO65AA", .points = 1},
           {.number = 3, .call = "OK1AB", .locator = "JO65AA", .points = 1},
           {.number = 4, .call = "OK2AB", .locator = "JO65AA", .points = 1},
           {.number = 5, .call = "DL1AB", .locator = "JO65AA", .points = 1},
           {.number = 6, .call = "F1ABC", .locator = "JO65AA", .points = 0}});
  EXPECT_NE(BuildEdiFile(EdiHeader{}, storage).find("\r\nCDXCs=6;0;1\r\n"), std::string::npos);
  SetUpStorage(kMaxQsoSlots);
  Convert({{.number = 1, .call = "SM7ABC", .locator = "JO65AA", .points = 1},
           {.number = 2, .call = "QX1AB", .locator = "JO65AA", .points = 1},
           {.number = 3, .call = "OK1AB", .locator = "JO65AA", .points = 1},
           {.number = 4, .call = "OK2AB", .locator = "JO65AA", .points = 1},
           {.number = 5, .call = "DL1AB", .locator = "JO65AA", .points = 1}});
  EXPECT_NE(BuildEdiFile(EdiHeader{}, storage).find("\r\nCDXCs=5;0;1\r\n"), std::string::npos);
}

TEST_F(EdiTest, WritingReplacesAnOldFileWhole) {
  WriteFile("OUT.EDI", std::string(5000, 'x'));
  Convert({{.number = 1, .call = "DL1AA", .locator = "JO50AA", .points = 10}});
  WriteEdiFile("out.edi", EdiHeader{}, storage);  // the old name in another case
  EXPECT_EQ(ReadFile("OUT.EDI"), BuildEdiFile(EdiHeader{}, storage));
  EXPECT_FALSE(ReadFile("out.edi"));
}

}  // namespace
}  // namespace ediconvert_test
