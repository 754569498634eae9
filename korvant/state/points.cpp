#include "korvant/state/points.h"

#include "korvant/data/qso.h"
#include "korvant/state/contest.h"

namespace korvant {

QrbState lastQrb;
void ResetLastQrb() { lastQrb = QrbState{}; }

DistanceBearing QrbFromOwnPosition(std::string_view locator) {
  lastQrb.other = LocatorToPosition(locator);
  lastQrb.result = DistanceAndBearing(contest.ownPosition, lastQrb.other);
  return lastQrb.result;
}

std::optional<int16_t> QsoPoints(std::string_view locator, bool duplicate) {
  // An empty locator scores nothing: an older QSO whose locator was taken
  // away must not keep the distance it had.
  if (!locator.empty() && !IsValidLocator(locator)) return std::nullopt;
  if (duplicate || locator.empty() || locator == WipeMarker) return 0;
  return QrbFromOwnPosition(locator).distance;
}

}  // namespace korvant
