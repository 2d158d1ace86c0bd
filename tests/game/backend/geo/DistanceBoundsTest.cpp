// The cheap distance bounds give exactly the answers of the full distance: at random and at
// the very edge of the circle, near the poles, across the antimeridian, for tiny and huge radii.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "backend/geo/DistanceBounds.h"
#include "backend/geo/GeoUtils.h"
#include "game/backend/geo/CircleSamples.h"

namespace glimora {
namespace {

TEST(DistanceBoundsTest, AgreeWithTheDistanceEverywhereAndAtTheEdge) {
  std::mt19937_64 rng(5);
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
      geotest::atRandomAround(rng, centre, spread, 20000, check);
      geotest::alongTheEdge(rng, centre, metres, spread, 300, check);
    }
  }
  EXPECT_EQ(settledWrong, 0) << "of " << cases;
}

}  // namespace
}  // namespace glimora
