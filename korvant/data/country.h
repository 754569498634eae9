// The country table: call-sign prefixes and their country codes from
// EU_CTY.DAT (the current directory's own file, else the one installed with
// the programs in share/korvant), and the list of countries worked that is
// counted from a log. The tables are the caller's: the logger and the EDI
// converter each keep their own.
//
// EU_CTY.DAT is a text of lines "<code part>,<prefix>,<prefix>,...,". The
// code is the first three characters of the line, whatever they are ("OH "
// with its blank, "LA," with its comma). After the first comma blanks are
// skipped and every comma ends a prefix; what follows the last comma of a
// line is carried to the first prefix of the next line scanned. A line
// starting with "#" is a comment; an empty line, or one without a comma, is
// skipped.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvant {

inline constexpr std::string_view kCountryFileName = "EU_CTY.DAT";
inline constexpr int kMaxCountryEntries = 600;
inline constexpr int kMaxWorkedCountries = 100;
inline constexpr std::size_t kCountryLineLimit = 255;  // characters of a line that count
// Many times the size of a table of 600 entries, however its lines are cut.
inline constexpr uint64_t kMaxCountryFileBytes = uint64_t{1} << 20;

struct CountryEntry {
  std::string countryCode;  // at most 3 characters
  std::string prefix;       // at most 4; an empty one never matches
};

struct CountryTable {
  std::vector<CountryEntry> entries;  // file order, at most kMaxCountryEntries
  // Each prefix with the first entry that holds it, so that a look-up does
  // not walk the table; the entries stay the truth.
  std::unordered_map<std::string, std::size_t> firstByPrefix;
  std::string file;  // where it was read from
};
// The table from the file's bytes, by the scanning rules above.
CountryTable ParseCountryTable(std::string_view bytes);
// The EU_CTY.DAT to read: the current directory's when it has one, else
// the shared one installed with the programs; "" when neither exists.
std::string CountryFilePath();
// That file's table (its `file` says which was read); nullopt when there is
// none.
std::optional<CountryTable> ReadCountryTable();

// The code of the longest leading part of the call (4 characters at most)
// that is a prefix of the table, the earliest entry winning; "" when none.
std::string CountryOfCall(const CountryTable& table, std::string_view call);

struct WorkedCountryList {
  std::array<std::string, kMaxWorkedCountries> codes;  // first-counted order
  std::array<uint16_t, kMaxWorkedCountries> counts{};  // contacts per code
  int count = 0;                                       // slots in use
};
// Counts one contact of the country; an empty code is ignored, and so is a
// new country once all slots are taken.
void CountWorkedCountry(WorkedCountryList& worked, std::string_view code);

}  // namespace korvant
