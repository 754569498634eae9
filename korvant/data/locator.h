// Maidenhead locators and the distance and bearing between two of them, by
// this logger's own rule: 111.3 km a degree of central angle, and a fixed
// 20010 km for stations more than a quarter of the earth apart.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvant {

// A locator is a text[6] (std::string in memory): "JO59JX".
struct Position {
  double longitude = 0;  // degrees, east positive
  double latitude = 0;   // degrees, north positive
};

struct DistanceBearing {
  int16_t distance = 0;  // km, truncated
  double bearing = 0;    // degrees clockwise from north, 0 <= b < 360
};

// True when the locator is valid: its first six characters must be
// A-R A-R 0-9 0-9 A-X A-X (upper case). The WipeMarker counts as valid;
// shorter text is invalid, longer text is judged on its first six.
bool IsValidLocator(std::string_view locator);
// The centre of the locator's sub-square; only for locators IsValidLocator
// accepts (the WipeMarker gives a meaningless position).
Position LocatorToPosition(std::string_view locator);
// From the own station (always the "from" side) to another; identical
// positions give distance 0 and bearing 0.
DistanceBearing DistanceAndBearing(const Position& from, const Position& to);
}  // namespace korvant
