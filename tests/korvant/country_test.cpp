#include "korvant/data/country.h"
#include "korvant/state/countries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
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

// The shared table is found when the directory has none; the directory's
// own file wins; the table says which file it came from.
TEST(CountryTable, TheDirectorysFileWinsOverTheSharedOne) {
  ScratchDir dir;
  std::filesystem::create_directory("shared");
  files::sharedData = {{"missing", (dir.path / "shared").string()}, true};
  EXPECT_EQ(CountryFilePath(), "") << "no file anywhere";
  EXPECT_FALSE(LoadCountryTable());

  const std::string shared = (dir.path / "shared" / "EU_CTY.DAT").string();
  files::Replace(shared, "OH ,OH,\r\n");
  EXPECT_EQ(CountryFilePath(), shared);
  ASSERT_TRUE(LoadCountryTable());
  EXPECT_EQ(countryTable.file, shared);
  EXPECT_EQ(CountryOfCall("OH2BH"), "OH ");

  files::Replace("eu_cty.dat", "SM ,OH,\r\n");
  ASSERT_TRUE(LoadCountryTable());
  EXPECT_EQ(countryTable.file, "eu_cty.dat");
  EXPECT_EQ(CountryOfCall("OH2BH"), "SM ") << "the directory's own table counts";
  FreeCountryTable();
  files::sharedData = {{}, true};
}

// The table that ships with the programs, against calls whose country the
// ITU allocation of call sign series (and the separate areas inside a
// country's series) gives.
TEST(CountryTable, TheShippedTable) {
  std::ifstream in(KORVANT_SHIPPED_DATA "/EU_CTY.DAT", std::ios::binary);
  ASSERT_TRUE(in) << "share/korvant/EU_CTY.DAT";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CountryTable t = ParseCountryTable(bytes);
  struct Case {
    const char* call;
    const char* code;
  } cases[] = {
      {"OH2/LA1ABC", "OH "},  // a portable prefix counts, not the home call
      {"EA8/DL1ABC", "EA8"},  // ... also one of an island area
      {"F/ON4ABC", "F  "},
      {"LA1ABC/P", "LA "},
      {"DL1ABC/MM", "DL "},   // the suffix plays no part
      {"OK1KIR", "OK "},
      {"OM3ABC", "OM "},
      {"SM7ABC", "SM "},
      {"7S7ABC", "SM "},
      {"9A1A", "9A "},
      {"S51A", "S5 "},
      {"4X1AB", "4X "},
      {"ZS6AB", "ZS "},
      {"JA1ABC", "JA "},
      {"VK2ABC", "VK "},
      {"HB9ABC", "HB "},
      {"HB0ABC", "HB0"},      // Liechtenstein inside the Swiss series
      {"IS0ABC", "IS0"},
      {"I2ABC", "I  "},       // one-letter prefixes
      {"F6ABC", "F  "},
      {"K1JT", "K  "},
      {"W1AW", "K  "},
      {"G4ABC", "G  "},
      {"M0ABC", "G  "},
      {"2E0ABC", "G  "},
      {"GW4ABC", "GW "},      // the second letter names the UK country
      {"MM0ABC", "GM "},
      {"GI3ABC", "GI "},
      {"R1ABC", "UA "},
      {"RA3ABC", "UA "},
      {"RA2FA", "UA2"},       // call area 2 is Kaliningrad
      {"UA9ABC", "UA9"},      // 9 and 0 are Asia
      {"RK0AB", "UA9"},
      {"4U1ITU", "4UI"},
      {"QX1ABC", ""},         // Q is allocated to no country
  };
  for (const Case& c : cases) EXPECT_EQ(CountryOfCall(t, c.call), c.code) << c.call;

  // Every prefix is read (none swallowed by a missing comma, none beyond
  // the limit) and listed once: a second one could never match.
  std::size_t listed = 0;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    ASSERT_EQ(line.substr(line.size() - 2), ",\r") << line;
    listed += static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) - 1;
  }
  EXPECT_EQ(t.entries.size(), listed);
  EXPECT_LT(t.entries.size(), static_cast<std::size_t>(kMaxCountryEntries - 1));
  EXPECT_EQ(t.firstByPrefix.size(), t.entries.size()) << "a prefix is listed twice";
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
