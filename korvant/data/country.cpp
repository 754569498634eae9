#include "korvant/data/country.h"

#include <optional>

#include "console/platform/files.h"

namespace korvant {

namespace {

namespace files = console::platform::files;

constexpr std::size_t kCodeLength = 3;
constexpr std::size_t kCollectLimit = 5;  // characters a prefix collects
constexpr std::size_t kPrefixLength = 4;  // of them stored
// A line is read only while fewer entries than this are stored, so a table
// that reaches it with a line end holds one entry short of the limit.
constexpr std::size_t kLineStartLimit = kMaxCountryEntries - 1;

void Store(CountryTable& table, std::string_view code, const std::string& collected) {
  std::string prefix = collected.substr(0, kPrefixLength);
  if (!prefix.empty()) table.firstByPrefix.try_emplace(prefix, table.entries.size());
  table.entries.push_back({std::string(code), std::move(prefix)});
}

}  // namespace

CountryTable ParseCountryTable(std::string_view bytes) {
  CountryTable table;
  std::string collected;  // survives the end of a line on purpose
  for (const std::string& whole : files::SplitLines(bytes)) {
    if (table.entries.size() >= kLineStartLimit) break;
    std::string_view line = std::string_view(whole).substr(0, kCountryLineLimit);
    if (line.empty() || line.front() == '#') continue;
    std::size_t comma = line.find(',');
    // Without a comma there is nothing the line could store; a damaged file
    // must not smear such text into the next line's first prefix.
    if (comma == std::string_view::npos) continue;
    std::string_view code = line.substr(0, kCodeLength);
    for (char c : line.substr(comma + 1)) {
      if (table.entries.size() >= static_cast<std::size_t>(kMaxCountryEntries)) break;
      if (c == ' ') continue;
      if (c == ',') {
        Store(table, code, collected);
        collected.clear();
      } else if (collected.size() < kCollectLimit) {
        collected += c;
      }
    }
  }
  return table;
}

std::string CountryFilePath() {
  if (files::Exists(kCountryFileName)) return files::Resolve(kCountryFileName);
  return files::SharedDataFile(kCountryFileName);
}

std::optional<CountryTable> ReadCountryTable() {
  std::string path = CountryFilePath();
  std::optional<std::string> bytes = path.empty() ? std::nullopt : files::ReadAll(path, kMaxCountryFileBytes);
  if (!bytes) return std::nullopt;
  CountryTable table = ParseCountryTable(*bytes);
  table.file = path;
  return table;
}

std::string CountryOfCall(const CountryTable& table, std::string_view call) {
  // No prefix is longer than four characters, so longer texts cannot match.
  for (std::size_t n = call.size() < kPrefixLength ? call.size() : kPrefixLength; n > 0; --n) {
    auto found = table.firstByPrefix.find(std::string(call.substr(0, n)));
    if (found != table.firstByPrefix.end()) return table.entries[found->second].countryCode;
  }
  return {};
}

void CountWorkedCountry(WorkedCountryList& w, std::string_view code) {
  if (code.empty()) return;
  int slot = 0;
  while (slot < w.count && w.codes[static_cast<std::size_t>(slot)] != code) ++slot;
  if (slot == w.count) {
    if (w.count == kMaxWorkedCountries) return;
    w.codes[static_cast<std::size_t>(slot)] = std::string(code);
    ++w.count;
  }
  ++w.counts[static_cast<std::size_t>(slot)];
}

}  // namespace korvant
