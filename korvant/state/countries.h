// The logger's country table, read from EU_CTY.DAT for each use and freed
// again, and the countries worked that the country list counts.
#pragma once
#include <string>
#include <string_view>

#include "korvant/data/country.h"

namespace korvant {

extern CountryTable countryTable;
extern WorkedCountryList workedCountries;
// The table not loaded and no country counted.
void ResetCountryState();

// Reads EU_CTY.DAT into countryTable; false (and an empty table) when the
// file is missing.
bool LoadCountryTable();
void FreeCountryTable();
std::string CountryOfCall(std::string_view call);  // in countryTable

void ClearWorkedCountries();
// CountWorkedCountry into workedCountries.
void CountWorkedCountry(std::string_view code);

}  // namespace korvant
