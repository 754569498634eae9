#include "korvant/data/locator.h"

#include <algorithm>
#include <cmath>

#include "korvant/data/qso.h"

namespace korvant {

namespace {

// The logger's own constants; results must agree with the logs scored by
// earlier versions, so neither is replaced by a more exact value.
constexpr double kDegreesPerRadian = 57.29578;
constexpr double kKmPerRadian = 6377.020314;  // 111.3 km a degree
constexpr double kFarCorrectionKm = 20010;
constexpr double kPi = 3.14159266;

bool InRange(char c, char lo, char hi) { return c >= lo && c <= hi; }

}  // namespace

bool IsValidLocator(std::string_view locator) {
  if (locator.size() < 6) return false;
  std::string_view l = locator.substr(0, 6);
  if (l == WipeMarker) return true;
  return InRange(l[0], 'A', 'R') && InRange(l[1], 'A', 'R') && InRange(l[2], '0', '9') &&
         InRange(l[3], '0', '9') && InRange(l[4], 'A', 'X') && InRange(l[5], 'A', 'X');
}

Position LocatorToPosition(std::string_view locator) {
  if (locator.size() < 6) return {};
  auto ord = [&](int i) { return static_cast<double>(static_cast<uint8_t>(locator[static_cast<std::size_t>(i)])); };
  Position p;
  p.longitude = (ord(0) - 'A') * 20 - 180 + (ord(2) - '0') * 2 + (ord(4) - 'A') * (1.0 / 12) + 1.0 / 24;
  p.latitude = (ord(1) - 'A') * 10 - 90 + (ord(3) - '0') + (ord(5) - 'A') * (1.0 / 24) + 1.0 / 48;
  return p;
}

DistanceBearing DistanceAndBearing(const Position& from, const Position& to) {
  const double phi1 = from.latitude / kDegreesPerRadian;
  const double phi2 = to.latitude / kDegreesPerRadian;
  const double lambda1 = from.longitude / kDegreesPerRadian;
  const double lambda2 = to.longitude / kDegreesPerRadian;

  double c = std::cos(lambda1 - lambda2) * std::cos(phi2) * std::cos(phi1) + std::sin(phi2) * std::sin(phi1);
  // Rounding can push c a hair past 1 for (almost) equal positions.
  double s = std::sqrt(std::max(0.0, 1 - c * c));
  double theta = c == 0 ? kPi / 2 : std::atan(s / c);
  double k = theta * kKmPerRadian;
  // Judged on c, not on k: for (almost) antipodal stations s rounds to 0,
  // the arctangent gives -0 and k < 0 would miss the farthest QSO of all,
  // scoring it 0 km.
  if (c < 0) k += kFarCorrectionKm;

  DistanceBearing r;
  r.distance = static_cast<int16_t>(std::trunc(k));
  // Identical (or exactly opposite) positions have no course.
  if (s == 0) return r;

  double x = (std::sin(phi2) * std::cos(phi1) - std::cos(phi2) * std::sin(phi1) * std::cos(lambda2 - lambda1)) / s;
  double a;
  if (x >= 1)
    a = 0;
  else if (x <= -1)
    a = kPi;
  else
    a = kPi / 2 - std::atan(x / std::sqrt(1 - x * x));
  double delta = lambda2 - lambda1;
  double bearing = delta * (kPi - std::fabs(delta)) < 0 ? (2 * kPi - a) / (kPi / 180) : a / (kPi / 180);
  if (bearing >= 360) bearing -= 360;
  if (bearing < 0) bearing = 0;
  r.bearing = bearing;
  return r;
}

}  // namespace korvant
