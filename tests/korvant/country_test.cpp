#include "korvant/data/country.h"
#include "korvant/state/countries.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/platform/files.h"
#include "tests/scratch_dir.h"

namespace korvant {
namespace {

namespace files = console::platform::files;
using testsupport::ScratchDir;

// "code|prefix" for each entry, in table order.
std::vector<std::string> Entries(const CountryTable& t) {
  std::vector<std::string> out;
  for (const CountryEntry& e : t.entries) out.push_back(e.countryCode + "|" + e.prefix);
  return out;
}

struct ScanCase {
  const char* name;
  std::string file;
  std::vector<std::string> entries;
};

TEST(CountryTable, ScanningRules) {
  const ScanCase cases[] = {
      {"a two-letter code keeps its blank; every prefix ends at a comma",
       "SM ,SM,SA,SB,7S,\r\n", {"SM |SM", "SM |SA", "SM |SB", "SM |7S"}},
      {"text after the last comma starts the next line's first prefix",
       "OH ,OH,OG\r\nES ,ES,\r\n", {"OH |OH", "ES |OGES"}},
      {"the carry passes comments, empty lines and lines without a comma",
       "OH ,OH,OG\r\n# note\r\n\r\nGARBAGE\r\nES ,ES,\r\n", {"OH |OH", "ES |OGES"}},
      {"a code written without a blank takes the comma",
       "LA,LA,LB,\r\n", {"LA,|LA", "LA,|LB"}},
      {"a prefix collects five characters and keeps four",
       "EA9,EA9XX,EA9XXYZ,\r\n", {"EA9|EA9X", "EA9|EA9X"}},
      {"blanks are skipped wherever they are",
       "DL , D A , DB ,\r\n", {"DL |DA", "DL |DB"}},
      {"two commas in a row store an empty prefix",
       "SM ,SM,,SA,\r\n", {"SM |SM", "SM |", "SM |SA"}},
      {"a lone LF ends a line too, and the last line needs no line end",
       "SM ,SM,\nOH ,OH,", {"SM |SM", "OH |OH"}},
      {"the code is three characters even of a short line",
       "X,Y,\r\n", {"X,Y|Y"}},
      {"nothing in an empty file", "", {}},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(Entries(ParseCountryTable(c.file)), c.entries) << c.name;
  }
}

TEST(CountryTable, OnlyTheFirst255CharactersOfALineCount) {
  // 4 + 83 * 3 = 253 characters, then "AB" and the cut: the 84th comma and
  // the CD behind it lie beyond the limit, so AB is carried.
  std::string line = "XX ,";
  for (int i = 0; i < 84; ++i) line += "AB,";
  line += "CD,";
  CountryTable t = ParseCountryTable(line + "\r\nYY ,EF,\r\n");
  ASSERT_EQ(t.entries.size(), 84u);
  EXPECT_EQ(t.entries[82].prefix, "AB");
  EXPECT_EQ(t.entries[83].countryCode + t.entries[83].prefix, "YY ABEF");
  EXPECT_EQ(CountryOfCall(t, "CD1X"), "");
}

TEST(CountryTable, SizeLimit) {
  // A line is read only while fewer than 599 entries are stored, and a line
  // stops storing at 600.
  struct Case {
    int lines, perLine;
    size_t expected;
  } cases[] = {{700, 1, 599}, {400, 2, 600}, {200, 7, 600}, {10, 1, 10}};
  for (const Case& c : cases) {
    std::string file;
    for (int i = 0; i < c.lines; ++i) {
      file += "C" + std::to_string(i % 10) + " ,";
      for (int k = 0; k < c.perLine; ++k) file += "P" + std::to_string(i) + ",";
      file += "\r\n";
    }
    EXPECT_EQ(ParseCountryTable(file).entries.size(), c.expected) << c.lines << " lines of " << c.perLine;
  }
}

constexpr const char* kFixture =
    "# a few countries\r\n"
    "SM ,SM,SA,SB,7S,\r\n"
    "OH ,OH,OG\r\n"
    "ES ,ES,\r\n"
    "LA,LA,LB,\r\n"
    "JW ,LA1,\r\n"
    "EA9,EA9XX,\r\n"
    "XX ,SM,\r\n"
    "ZL ,ZL,\r\n";

TEST(CountryTable, CountryOfCall) {
  CountryTable t = ParseCountryTable(kFixture);
  struct Case {
    const char* call;
    const char* code;
  } cases[] = {
      {"SM7ABC", "SM "},      // the SM line
      {"7S0X", "SM "},
      {"OH2/LA1ABC", "OH "},  // OH2/, OH2, then OH
      {"LA1ABC/P", "JW "},    // LA1 is longer than LA
      {"LB9Z", "LA,"},
      {"OGES1", "ES "},       // the carried prefix
      {"OG1AA", ""},          // OG alone was never stored
      {"ES5Q", ""},           // the carry swallowed ES: only OGES was stored
      {"EA9XY", "EA9"},       // EA9XX stored as EA9X
      {"EA9AB", ""},
      {"ZL1ABC", "ZL "},      // the last entry of the file
      {"QQ9QQ", ""},          // no prefix at all
      {"sm7abc", ""},         // prefixes compare case for case
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryOfCall(t, c.call), c.code) << c.call;
}

// The look-up as the rule states it: the whole text against every prefix in
// order, then one character shorter, until something matches.
std::string CountryByTheRule(const CountryTable& t, std::string text) {
  while (!text.empty()) {
    for (const CountryEntry& e : t.entries)
      if (e.prefix == text) return e.countryCode;
    text.pop_back();
  }
  return {};
}

TEST(CountryTable, LookUpAgreesWithTheRuleOnRandomTables) {
  std::mt19937 rng(7);
  const std::string alphabet = "AB1/";
  auto word = [&](int maxLength) {
    std::string w;
    int n = std::uniform_int_distribution<int>(0, maxLength)(rng);
    for (int i = 0; i < n; ++i) w += alphabet[std::uniform_int_distribution<size_t>(0, 3)(rng)];
    return w;
  };
  for (int round = 0; round < 50; ++round) {
    std::string file;
    for (int line = 0; line < 20; ++line) {
      file += "C" + std::to_string(line % 10) + " ,";
      for (int k = 0; k < 4; ++k) file += word(6) + ",";
      file += "\r\n";
    }
    CountryTable t = ParseCountryTable(file);
    for (int i = 0; i < 200; ++i) {
      std::string call = word(14);
      ASSERT_EQ(CountryOfCall(t, call), CountryByTheRule(t, call)) << call << "\n" << file;
    }
  }
}

TEST(CountryTable, LoadAndFree) {
  ScratchDir dir;
  EXPECT_FALSE(LoadCountryTable()) << "a missing file means no countries";
  EXPECT_TRUE(countryTable.entries.empty());
  EXPECT_EQ(CountryOfCall("SM7ABC"), "");

  files::Replace("eu_cty.dat", kFixture);  // found without regard to case
  ASSERT_TRUE(LoadCountryTable());
  EXPECT_EQ(CountryOfCall("SM7ABC"), "SM ");
  FreeCountryTable();
  EXPECT_TRUE(countryTable.entries.empty());
  EXPECT_EQ(CountryOfCall("SM7ABC"), "");

  files::Replace("eu_cty.dat", std::string("\x00\xFF\r\n,,,\x1A garbage\n\n\n", 17));
  EXPECT_TRUE(LoadCountryTable()) << "a damaged file loads what it can";
  EXPECT_EQ(CountryOfCall("SM7ABC"), "");
  FreeCountryTable();
}

TEST(WorkedCountries, CountsInFirstCountedOrder) {
  ClearWorkedCountries();
  for (const char* code : {"SM ", "", "OH ", "SM ", "SM ", "LA,"}) CountWorkedCountry(code);
  ASSERT_EQ(workedCountries.count, 3);
  EXPECT_EQ(workedCountries.codes[0], "SM ");
  EXPECT_EQ(workedCountries.counts[0], 3);
  EXPECT_EQ(workedCountries.codes[1], "OH ");
  EXPECT_EQ(workedCountries.counts[1], 1);
  EXPECT_EQ(workedCountries.codes[2], "LA,");
  ClearWorkedCountries();
  EXPECT_EQ(workedCountries.count, 0);
  EXPECT_EQ(workedCountries.counts[0], 0);
}

TEST(WorkedCountries, AHundredAndFirstCountryIsNotCounted) {
  ClearWorkedCountries();
  for (int i = 0; i < kMaxWorkedCountries + 1; ++i) CountWorkedCountry("C" + std::to_string(i));
  CountWorkedCountry("C0");
  EXPECT_EQ(workedCountries.count, kMaxWorkedCountries);
  EXPECT_EQ(workedCountries.counts[0], 2);
  EXPECT_EQ(workedCountries.codes[kMaxWorkedCountries - 1], "C99");
  ClearWorkedCountries();
}

}  // namespace
}  // namespace korvant
