// The distance from the own station of the running contest: the points of
// a QSO, and the last result, which the QRB tool shows.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvant/data/locator.h"

namespace korvant {

// The last other station worked out, kept for the QRB tool.
struct QrbState {
  Position other;
  DistanceBearing result;
};
extern QrbState lastQrb;
void ResetLastQrb();

// DistanceAndBearing from the own position of the contest parameters to a
// valid locator; remembers the result in lastQrb.
DistanceBearing QrbFromOwnPosition(std::string_view locator);
// The points of a QSO with this locator: 0 for a duplicate, no locator or
// the WipeMarker, else the distance from the own position (remembered in
// lastQrb); none for a text that is no locator, whose points stay as they are.
std::optional<int16_t> QsoPoints(std::string_view locator, bool duplicate);

}  // namespace korvant
