// EU_CTY.DAT is the operator's file and may hold anything. The table keeps
// to its limits, and the look-up of a call gives what walking the entries
// by the rule gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvant/data/country.h"

namespace {

std::string ByTheRule(const korvant::CountryTable& t, std::string text) {
  while (!text.empty()) {
    for (const korvant::CountryEntry& e : t.entries)
      if (e.prefix == text) return e.countryCode;
    text.pop_back();
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  korvant::CountryTable t = korvant::ParseCountryTable(bytes);
  if (t.entries.size() > static_cast<size_t>(korvant::kMaxCountryEntries)) std::abort();
  for (const korvant::CountryEntry& e : t.entries)
    if (e.countryCode.size() > 3 || e.prefix.size() > 4) std::abort();
  // Calls taken from the input itself, so that they meet its prefixes.
  for (size_t at = 0; at < size; at += 7) {
    std::string call(bytes.substr(at, 14));
    if (korvant::CountryOfCall(t, call) != ByTheRule(t, call)) std::abort();
  }
  return 0;
}
