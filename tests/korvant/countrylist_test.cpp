/*
 * These tests log contacts and check the country tally drawn over screen rows 19 and 20, with the
 * prefixes coming from an EU_CTY.DAT written by the test itself. One test calls the display
 * directly, one leaves the file out, and one reaches it through a queued key in the call editor.
 */
#include "korvant/app/countrylist.h"

#include <gtest/gtest.h>

#include "korvant/app/editors.h"
#include "korvant/state/countries.h"
#include "korvant/state/qsotable.h"
#include "output_fixture.h"

namespace korvant::testing {
namespace {

class CountryListTest : public OutputTest {};

TEST_F(CountryListTest, ListsTheCountriesOfTheLogSixToALine) {
  cp::files::Replace("EU_CTY.DAT", "OH ,OH,\r\nSM ,SM,\r\nLA ,LA,\r\nOZ ,OZ,\r\nDL ,DL,\r\nOK ,OK,\r\nSP ,SP,\r\n");
  // QX1AB matches no prefix in the file and adds no entry. Without the wiped SM5Q, SM stays at 1
  // while OH reaches 2.
  const char* calls[] = {"OH1AA", "SM7ABC", "OH2BB", "QX1AB", "LA1X", "OZ1Y", "DL1Z", "OK1A", "SP1B", "SM5Q"};
  int n = 0;
  for (const char* call : calls) {
    ++n;
    Log(n, call, "JO70AA", 100);
  }
  MarkWiped(Qso(10));  // SM5Q: not counted
  cp::GotoXY(8, 1);
  ShowWorkedCountries();
  // Each entry takes ten columns, so six fill columns 1 to 60 and SP, the seventh, starts the next
  // row.
  EXPECT_EQ(hl::TextAt(1, 61, 19), "(OH   2)  (SM   1)  (LA   1)  (OZ   1)  (DL   1)  (OK   1)   ");
  EXPECT_EQ(hl::TextAt(1, 12, 20), "(SP   1)    ");
  EXPECT_EQ(hl::AttrAt(1, 19), 0x1F);
  EXPECT_EQ(workedCountries.count, 0) << "the slots are given up again";
  EXPECT_TRUE(countryTable.entries.empty()) << "the table is freed";
  EXPECT_EQ(cp::WhereX(), 8) << "the cursor is back";
  EXPECT_EQ(cp::TextAttr(), kLogAttr);
}

TEST_F(CountryListTest, WithoutTheFileNothingIsShown) {
  Log(1, "OH1AA", "JO70AA", 100);
  std::string before;
  for (int r = 19; r <= 25; ++r) before += hl::RowText(r);
  ShowWorkedCountries();
  std::string after;
  for (int r = 19; r <= 25; ++r) after += hl::RowText(r);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(CountLogCountries(1, 1));
}

TEST_F(CountryListTest, AltCFromTheCallField) {
  cp::files::Replace("EU_CTY.DAT", "OH ,OH,\r\n");
  Log(1, "OH1AA", "KP20LE", 1234);
  // An Alt key arrives with its scan code in the high byte and a zero character byte.
  hl::PushKeys({static_cast<uint16_t>(46 << 8)});
  entry.editorsEnabled = true;
  std::string call;
  EXPECT_THROW(EditCall(8, 1, 14, call), hl::OutOfKeys);  // Alt-C goes on editing
  EXPECT_EQ(hl::TextAt(1, 8, 19), "(OH   1)");
}

}  // namespace
}  // namespace korvant::testing
