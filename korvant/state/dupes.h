// Which QSOs of the table are the same station as a call, and which calls or
// locators match a text being typed. The check window draws these lists.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

struct DupeMatch {
  int number = 0;          // QSO number in the table
  bool duplicate = false;  // same station (same CallKey); else the call only contains the typed one
};

// The QSOs before the one being edited (1..CurrentNumber-1) that the duplicate
// check lists for `call`, in table order: every one with the same CallKey,
// and, until the first of those, every one whose call contains `call`. None
// for an empty call.
std::vector<DupeMatch> FindDuplicates(const std::string& call);

// The logged QSOs other than the one being edited whose call contains `text`
// (byLocator: whose locator begins with `text`), in table order.
std::vector<int> FindMatches(std::string_view text, bool byLocator);

}  // namespace korvant
