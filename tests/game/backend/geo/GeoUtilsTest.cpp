// Distances and degree conversions.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoUtils.h"

namespace glimora {
namespace {

TEST(GeoUtilsTest, HaversineDistanceOnTheMeanRadius) {
  const double oneDegree = 12735989.3 / 2 * std::numbers::pi / 180;  // ~111.14 km
  EXPECT_EQ(GeoUtils::distance(28.6, 77.2, 28.6, 77.2), 0.0);
  EXPECT_NEAR(GeoUtils::distance(0, 0, 1, 0), oneDegree, 1e-6);
  EXPECT_NEAR(GeoUtils::distance(10, 30, 11, 30), oneDegree, 1e-6);   // any meridian
  EXPECT_NEAR(GeoUtils::distance(0, 0, 0, 1), oneDegree, 1e-6);       // the equator
  EXPECT_NEAR(GeoUtils::distance(60, 0, 60, 1), oneDegree / 2, 1.0);  // parallels shrink
  // Half way round the world, and across the antimeridian the short way.
  EXPECT_NEAR(GeoUtils::distance(0, 0, 0, 180), oneDegree * 180, 1e-3);
  EXPECT_NEAR(GeoUtils::distance(0, 179.5, 0, -179.5), oneDegree, 1e-6);
  EXPECT_EQ(GeoUtils::distance(GeoLocation(1, 2), GeoLocation(3, 4)),
            GeoUtils::distance(3, 4, 1, 2));
}

TEST(GeoUtilsTest, MetresToDegrees) {
  EXPECT_DOUBLE_EQ(GeoUtils::toRadians(180), std::numbers::pi);
  EXPECT_DOUBLE_EQ(GeoUtils::distanceToLatitudeDegrees(110574), 1.0);
  // A degree of longitude at the equator is the equatorial radius's degree.
  EXPECT_NEAR(GeoUtils::distanceToLongitudeDegrees(6378137.0 * std::numbers::pi / 180, 0), 1.0,
              1e-12);
  // The ellipsoid widens a degree at 60 degrees a little beyond half the equator's.
  double at60 = GeoUtils::distanceToLongitudeDegrees(1000, 60);
  EXPECT_GT(at60, 2 * GeoUtils::distanceToLongitudeDegrees(1000, 0) * 0.99);
  EXPECT_LT(at60, 2 * GeoUtils::distanceToLongitudeDegrees(1000, 0));
  // Capped at the whole circle; at a pole any positive distance is the whole circle.
  EXPECT_EQ(GeoUtils::distanceToLongitudeDegrees(1e9, 0), 360.0);
  EXPECT_EQ(GeoUtils::distanceToLongitudeDegrees(1, 90), 360.0);
  EXPECT_EQ(GeoUtils::distanceToLongitudeDegrees(0, 90), 0.0);
}

TEST(GeoUtilsTest, WrapLongitude) {
  struct Case {
    double in, out;
  };
  for (auto c :
       {Case{190, -170}, Case{-190, 170}, Case{180, 180}, Case{-180, -180}, Case{12.5, 12.5},
        Case{540, -180}, Case{-540, 180}, Case{370, 10}, Case{-370, -10}, Case{720, 0}}) {
    EXPECT_DOUBLE_EQ(GeoUtils::wrapLongitude(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace glimora
