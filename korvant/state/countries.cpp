/*
 * Keeps one country table and one worked list as globals and hands them to the overloads that take
 * the table or list as an argument. A lookup finds countries only between LoadCountryTable and
 * FreeCountryTable.
 */
#include "korvant/state/countries.h"

#include <optional>
#include <utility>

namespace korvant {

CountryTable countryTable;
WorkedCountryList workedCountries;
void ResetCountryState() {
  countryTable = CountryTable{};
  workedCountries = WorkedCountryList{};
}

bool LoadCountryTable() {
  std::optional<CountryTable> table = ReadCountryTable();
  // A failed read replaces the old table too, so no lookup goes on with countries from an earlier
  // load.
  countryTable = table ? std::move(*table) : CountryTable{};
  return table.has_value();
}

void FreeCountryTable() { countryTable = CountryTable{}; }

std::string CountryOfCall(std::string_view call) { return CountryOfCall(countryTable, call); }

void ClearWorkedCountries() { workedCountries = WorkedCountryList{}; }

void CountWorkedCountry(std::string_view code) { CountWorkedCountry(workedCountries, code); }

}  // namespace korvant
