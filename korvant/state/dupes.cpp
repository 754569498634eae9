/*
 * Walks the QSO table from record 1 upwards and collects record numbers, comparing whole stations
 * by CallKey and typed text by plain substring or prefix.
 */
#include "korvant/state/dupes.h"

#include "console/utility.h"
#include "korvant/data/qso.h"
#include "korvant/state/qsotable.h"

namespace korvant {

std::vector<DupeMatch> FindDuplicates(const std::string& call) {
  std::vector<DupeMatch> found;
  if (call.empty()) return found;
  std::string key = console::CallKey(call);
  bool duplicateSeen = false;
  for (int i = 1; i < qsoTable.currentNumber; ++i) {
    std::string other = Text(Qso(i).call);
    if (console::CallKey(other) == key) {
      found.push_back({i, true});
      duplicateSeen = true;
    } else if (!duplicateSeen && other.find(call) != std::string::npos) {
      found.push_back({i, false});
    }
  }
  return found;
}

// Unlike FindDuplicates this runs up to the last logged QSO, so an older QSO under edit lies
// inside the range and has to be skipped. An empty text matches every other QSO, since each string
// contains and begins with it.
std::vector<int> FindMatches(std::string_view text, bool byLocator) {
  std::vector<int> found;
  for (int j = 1; j < qsoTable.newNumber; ++j) {
    if (j == qsoTable.currentNumber) continue;
    const QsoRecord& q = Qso(j);
    bool match = byLocator ? Text(q.locator).starts_with(text) : Text(q.call).find(text) != std::string::npos;
    if (match) found.push_back(j);
  }
  return found;
}

}  // namespace korvant
