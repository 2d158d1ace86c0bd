// The end point of a flight from a start, a bearing and a distance.
#include <gtest/gtest.h>

#include "backend/geo/GeoUtils.h"
#include "backend/geo/LocationUtils.h"

namespace glimora {
namespace {

// Degrees of arc per kilometre on the 6372.8 km sphere.
constexpr double DEGREES_PER_KM = 180 / 3.14159265358979 / 6372.8;

TEST(LocationUtilsTest, CardinalFlights) {
  struct Case {
    float lat, lon, bearing, metres;
    double wantLat, wantLon;
  };
  for (auto c : {
           Case{28.6f, 77.2f, 0, 0, 28.6, 77.2},
           Case{28.6f, 77.2f, 0, 1000, 28.6 + DEGREES_PER_KM, 77.2},
           Case{28.6f, 77.2f, 180, 12000, 28.6 - 12 * DEGREES_PER_KM, 77.2},
           Case{0, 10, 90, 1000, 0, 10 + DEGREES_PER_KM},
           Case{0, 10, 270, 1000, 0, 10 - DEGREES_PER_KM},
           // Crossing the antimeridian eastwards runs past 180 instead of wrapping.
           Case{0, 179.99f, 90, 12000, 0, 179.99 + 12 * DEGREES_PER_KM},
       }) {
    LocationWapper end =
        LocationUtils::getPointByDistanceAndBearing(c.lat, c.lon, c.bearing, c.metres);
    // Single precision: a few units in the last place of a float near 100.
    EXPECT_NEAR(end.Lat, c.wantLat, 2e-5) << c.lat << "," << c.lon << " " << c.bearing;
    EXPECT_NEAR(end.Lon, c.wantLon, 2e-5) << c.lat << "," << c.lon << " " << c.bearing;
  }
}

TEST(LocationUtilsTest, DistanceMatchesTheFlightOnAnyBearing) {
  for (float bearing = 0; bearing < 360; bearing += 30) {
    LocationWapper end = LocationUtils::getPointByDistanceAndBearing(28.6f, 77.2f, bearing, 5000);
    // GeoUtils measures on a 6367.99 km sphere, 0.075% smaller; floats add about a metre.
    double measured = GeoUtils::distance(28.6f, 77.2f, end.Lat, end.Lon);
    EXPECT_NEAR(measured, 5000 * 6367.99465 / 6372.8, 2.0) << bearing;
  }
}

}  // namespace
}  // namespace glimora
