// A notebook <name>.NOT from a damaged disk or another program: reading
// takes whole entries only (at most 999), keeps their bytes as they are (the
// window writes them back unchanged), every text reads within its size, and
// a locator the check accepts gives a distance in range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvant/data/locator.h"
#include "korvant/data/notebook.h"
#include "korvant/state/points.h"

namespace {

template <std::size_t N>
void CheckText(const korvant::PText<N>& t) {
  if (korvant::Text(t).size() > N || korvant::TextLength(t) > N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen("FUZZ.NOT", "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  static korvant::NotebookTable table;
  if (!korvant::ReadNotebook("FUZZ", table)) std::abort();
  const std::size_t whole = size / sizeof(korvant::NotebookEntry);
  const std::size_t expected = whole < korvant::kNotebookReadLimit ? whole : korvant::kNotebookReadLimit;
  if (table.count != static_cast<int>(expected) + 1) std::abort();
  for (std::size_t i = 1; i < static_cast<std::size_t>(table.count); ++i) {
    const korvant::NotebookEntry& e = table.entries[i];
    if (std::memcmp(&e, data + (i - 1) * sizeof e, sizeof e) != 0) std::abort();
    CheckText(e.call);
    CheckText(e.locator);
    CheckText(e.remarks);
    std::string locator = korvant::Text(e.locator);
    if (korvant::IsValidLocator(locator)) {
      korvant::DistanceBearing d = korvant::QrbFromOwnPosition(locator);
      if (d.distance < 0 || !(d.bearing >= 0 && d.bearing < 360)) std::abort();
    }
  }
  for (std::size_t i = static_cast<std::size_t>(table.count); i < table.entries.size(); ++i)
    if (!korvant::IsEmpty(table.entries[i].call)) std::abort();
  return 0;
}
