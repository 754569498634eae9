#include "korvant/data/locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "korvant/data/parameters.h"
#include "korvant/data/qso.h"
#include "korvant/state/contest.h"
#include "korvant/state/points.h"

namespace korvant {
namespace {

TEST(Locator, CheckAcceptsOnlyTheSixCharacterPattern) {
  struct Case {
    std::string_view text;
    bool invalid;
  };
  const Case cases[] = {
      {"JO59JX", false}, {"AA00AA", false}, {"RR99XX", false}, {"JO59JXAB", false},
      {WipeMarker, false}, {"JO59J", true},  {"", true},         {"jo59jx", true},
      {"JO59jx", true},  {"SO59JX", true},  {"JS59JX", true},   {"JOA9JX", true},
      {"JO5AJX", true},  {"JO59YX", true},  {"JO59JY", true},   {"JO59 X", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidLocator(c.text), !c.invalid) << c.text;
}

TEST(Locator, PositionIsTheCentreOfTheSubSquare) {
  struct Case {
    const char* locator;
    double longitude, latitude;
  };
  const Case cases[] = {
      {"JO59JX", 10 + 0.75 + 1.0 / 24, 50 + 9 + 23.0 / 24 + 1.0 / 48},
      {"AA00AA", -180 + 1.0 / 24, -90 + 1.0 / 48},
      {"RR99XX", 180 - 1.0 / 24, 90 - 1.0 / 48},
      {"JJ00AA", 1.0 / 24, 1.0 / 48},
      {"IO91WM", -2 + 22.0 / 12 + 1.0 / 24 - 0.0, 51 + 12.0 / 24 + 1.0 / 48},
  };
  for (const Case& c : cases) {
    Position p = LocatorToPosition(c.locator);
    EXPECT_NEAR(p.longitude, c.longitude, 1e-9) << c.locator;
    EXPECT_NEAR(p.latitude, c.latitude, 1e-9) << c.locator;
  }
  EXPECT_NEAR(LocatorToPosition("JO59JX").longitude, 10.7917, 5e-5);
  EXPECT_NEAR(LocatorToPosition("JO59JX").latitude, 59.9792, 5e-5);
  EXPECT_NEAR(LocatorToPosition("AA00AA").longitude, -179.9583, 5e-5);
  EXPECT_NEAR(LocatorToPosition("RR99XX").latitude, 89.9792, 5e-5);
}

DistanceBearing Between(const char* from, const char* to) {
  Position a = LocatorToPosition(from), b = LocatorToPosition(to);
  return DistanceAndBearing(a, b);
}

// Worked out by hand from the logger's rule (111.3 km a degree, arctangent of
// s / c, 20010 added when c < 0, pi taken as 3.14159266), not from a textbook
// great-circle formula.
TEST(Locator, DistanceAndBearingFollowTheLoggersRule) {
  struct Case {
    const char* from;
    const char* to;
    int km;
    double bearing;
  };
  const Case cases[] = {
      {"JO59JX", "JO59JX", 0, 0},          // same sub-square
      {"JO59JX", "JO59JA", 106, 180},      // same longitude, south
      {"JO50JA", "JO59JX", 1108, 0},       // same longitude, north
      {"JN58AA", "JN58XA", 142, 89.2876},  // same latitude, east: below 90
      {"JN58XA", "JN58AA", 142, 270.7124}, // same latitude, west: above 270
      {"JO01AA", "JO21AA", 280, 88.4450},
      {"JO59JX", "JN58RD", 1317, 177.8315},
      {"JO59JX", "KO85UR", 1649, 94.7739},
      {"JN58RD", "IO91WM", 911, 298.6674},
      {"JN58RD", "FN31PR", 6330, 297.5689},
      {"IO91WM", "PM95VQ", 9570, 31.6191},
      {"JO59JX", "QF56OD", 15933, 62.5013},  // past a quarter of the earth
      {"AA00AA", "RR99XX", 20005, 359.9583},
      {"JJ00AA", "AI09AX", 20009, 270.0000},  // antipodes, c a hair above -1
      {"EA10QA", "NR19QX", 20010, 0},         // antipodes, c rounds to -1: s = 0
  };
  for (const Case& c : cases) {
    DistanceBearing r = Between(c.from, c.to);
    EXPECT_EQ(r.distance, c.km) << c.from << " " << c.to;
    EXPECT_NEAR(r.bearing, c.bearing, 1e-3) << c.from << " " << c.to;
    EXPECT_GE(r.bearing, 0);
    EXPECT_LT(r.bearing, 360);
  }
}

TEST(Locator, FarStationsGetTheFixedCorrection) {
  // Worked out apart from this code: c = -0.80256, the arctangent gives
  // -4076.3 km, and 20010 km more are 15933 km; the true arc at 111.3 km a
  // degree would be 15957 km.
  EXPECT_EQ(Between("JO59JX", "QF56OD").distance, 15933);
}

TEST(Locator, QrbFromOwnPositionIsRemembered) {
  contest.ownPosition = LocatorToPosition("JO59JX");
  DistanceBearing r = QrbFromOwnPosition("JN58RD");
  EXPECT_EQ(r.distance, 1317);
  EXPECT_EQ(lastQrb.result.distance, 1317);
  EXPECT_NEAR(lastQrb.other.latitude, LocatorToPosition("JN58RD").latitude, 1e-12);
}

// Points of a completed QSO from JO59JX: the distance, 0 for a duplicate,
// no locator or the wipe mark; a text that is no locator leaves the points.
TEST(Locator, QsoPointsOfEveryKindOfLocator) {
  contest.ownPosition = LocatorToPosition("JO59JX");
  struct Case {
    std::string locator;
    bool duplicate;
    std::optional<int16_t> points;
  };
  const Case cases[] = {
      {"JN58RD", false, 1317},
      {"JN58RD", true, 0},
      {"", false, 0},
      {"", true, 0},
      {std::string(WipeMarker), false, 0},
      {"JN58R", false, std::nullopt},   // too short
      {"ZZ00AA", false, std::nullopt},  // no field ZZ
      {"jn58rd", true, std::nullopt},   // lower case is no locator, dupe or not
  };
  for (const Case& c : cases) EXPECT_EQ(QsoPoints(c.locator, c.duplicate), c.points) << c.locator << " " << c.duplicate;
}

}  // namespace
}  // namespace korvant
