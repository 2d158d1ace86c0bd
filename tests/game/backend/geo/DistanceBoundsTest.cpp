// The cheap distance bounds give exactly the answers of the full distance: at random and at
// the very edge of the circle, near the poles, across the antimeridian, for tiny and huge radii.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "backend/geo/DistanceBounds.h"
#include "backend/geo/GeoUtils.h"

namespace glimora {
namespace {

GeoLocation clamped(double latitude, double longitude) {
  latitude = std::clamp(latitude, -90.0, 90.0);
  return GeoLocation(latitude, GeoUtils::wrapLongitude(longitude));
}

TEST(DistanceBoundsTest, AgreeWithTheDistanceEverywhereAndAtTheEdge) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  const GeoLocation centres[] = {{28.6, 77.2},  {0, 0},       {-33.9, 151.2}, {89.9, 10},
                                 {-89.99, -45}, {10, 179.99}, {-5, -179.95},  {90, 0}};
  const double radii[] = {0, 0.4, 1, 12000, 150000, 2000000, 9000000};
  long settledWrong = 0, cases = 0;
  for (const GeoLocation& centre : centres) {
    for (double metres : radii) {
      DistanceBounds bounds(centre, metres);
      auto check = [&](const GeoLocation& p) {
        ++cases;
        bool expected = GeoUtils::distance(p, centre) <= metres;
        if (bounds.within(p) != expected) {
          ++settledWrong;
          ADD_FAILURE() << "centre " << centre.latitude << "," << centre.longitude << " radius "
                        << metres << " position " << p.latitude << "," << p.longitude;
        }
      };
      double spread = std::max(metres, 10.0) * 3 / 111000;  // degrees around the circle
      for (int i = 0; i < 20000; ++i) {
        check(clamped(centre.latitude + (unit(rng) * 2 - 1) * spread,
                      centre.longitude + (unit(rng) * 2 - 1) * spread * 4));
      }
      // Along random bearings, the point at the edge and its nearest neighbours on both sides.
      for (int i = 0; i < 300 && metres > 0; ++i) {
        double angle = unit(rng) * 2 * M_PI;
        double dLat = std::sin(angle), dLon = std::cos(angle);
        double low = 0, high = spread;
        for (int step = 0; step < 200; ++step) {
          double mid = (low + high) / 2;
          GeoLocation p = clamped(centre.latitude + dLat * mid, centre.longitude + dLon * mid);
          (GeoUtils::distance(p, centre) <= metres ? low : high) = mid;
        }
        for (double t : {low, high, std::nextafter(low, 0.0), std::nextafter(high, 1e9)}) {
          check(clamped(centre.latitude + dLat * t, centre.longitude + dLon * t));
        }
      }
    }
  }
  EXPECT_EQ(settledWrong, 0) << "of " << cases;
}

}  // namespace
}  // namespace glimora
