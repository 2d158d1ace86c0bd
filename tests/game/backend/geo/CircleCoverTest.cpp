// The ranges a live query reads for a circle: every position within the circle that the plan
// they narrow holds lies in them,
// at random and at the very edge, near the poles, across the antimeridian, for tiny and huge
// radii; they lie inside the plan they narrow, and hold far fewer positions than it.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "backend/geo/CircleCover.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoUtils.h"
#include "game/backend/geo/CircleSamples.h"

namespace glimora {
namespace {

TEST(CircleCoverTest, HoldsEveryPositionWithinTheCircleAndLiesInsideThePlan) {
  std::mt19937_64 rng(11);
  const GeoLocation centres[] = {{20.6, 78.9},  {0, 0},       {-33.9, 151.2}, {89.9, 10},
                                 {-89.99, -45}, {10, 179.99}, {-5, -179.95},  {90, 0},
                                 {62, 30},      {-70, 100}};
  const double radii[] = {0, 0.4, 50, 1000, 12000, 150000, 2000000};
  long missed = 0, cases = 0;
  for (const GeoLocation& centre : centres) {
    for (double metres : radii) {
      std::set<GeoHashQuery> cover = CircleCover::ranges(centre, metres);
      std::set<GeoHashQuery> plan = GeoHashQuery::queriesAtLocation(centre, metres);
      ASSERT_FALSE(cover.empty());
      for (const GeoHashQuery& range : cover) {
        EXPECT_TRUE(std::any_of(plan.begin(), plan.end(),
                                [&](const GeoHashQuery& p) {
                                  return range.isSuperQuery(p);  // p covers range
                                }))
            << range.toString() << " lies outside the plan";
      }
      // The plan itself misses some positions of circles that reach round a pole; the cover
      // holds every one the plan holds.
      auto check = [&](const GeoLocation& p) {
        if (GeoUtils::distance(p, centre) > metres || !geotest::inRanges(plan, p)) return;
        ++cases;
        if (!geotest::inRanges(cover, p)) {
          ++missed;
          ADD_FAILURE() << "centre " << centre.latitude << "," << centre.longitude << " radius "
                        << metres << " position " << p.latitude << "," << p.longitude;
        }
      };
      check(centre);
      double spread = std::max(metres, 10.0) * 1.2 / 111000;  // degrees around the circle
      geotest::atRandomAround(rng, centre, spread, 5000, check);
      geotest::alongTheEdge(rng, centre, metres, spread, 300, check);
    }
  }
  EXPECT_EQ(missed, 0) << "of " << cases;
}

TEST(CircleCoverTest, HoldsFarFewerPositionsThanThePlan) {
  // Over circles of 12 km here and there (one circle may happen to fit its plan well): the
  // plan holds about five times the positions within them, the cover under twice.
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> unit(0, 1);
  const double metres = 12000, spread = 3 * metres / 111000;  // degrees
  long inPlan = 0, inCover = 0;
  for (int circle = 0; circle < 20; ++circle) {
    GeoLocation centre(-60 + 120 * unit(rng), -180 + 360 * unit(rng));
    std::set<GeoHashQuery> cover = CircleCover::ranges(centre, metres);
    std::set<GeoHashQuery> plan = GeoHashQuery::queriesAtLocation(centre, metres);
    geotest::atRandomAround(rng, centre, spread, 2000, [&](const GeoLocation& p) {
      inPlan += geotest::inRanges(plan, p);
      inCover += geotest::inRanges(cover, p);
    });
  }
  EXPECT_LT(inCover * 2, inPlan);
}

TEST(CircleCoverTest, RefusesWhatThePlanRefuses) {
  EXPECT_THROW(CircleCover::ranges(GeoLocation(0, 0), -1), std::invalid_argument);
  EXPECT_THROW(CircleCover::ranges(GeoLocation(0, 0), INFINITY), std::invalid_argument);
}

}  // namespace
}  // namespace glimora
