// A stored hash's cell: the same cell the encoder's halvings give, edges included, and the
// positions it holds are exactly those whose hash it is.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "backend/geo/GeoCell.h"
#include "backend/geo/GeoHash.h"

namespace glimora {
namespace {

std::string hashOf(double latitude, double longitude) {
  return GeoHash(latitude, longitude).getGeoHashString();
}

TEST(GeoCellTest, HoldsExactlyThePositionsWithItsHash) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
  for (int i = 0; i < 20000; ++i) {
    double latitude = lat(rng), longitude = lon(rng);
    std::string hash = hashOf(latitude, longitude);
    auto cell = GeoCell::of(&hash);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->hash, hash);
    ASSERT_TRUE(cell->holds(GeoLocation(latitude, longitude)));
    ASSERT_EQ(hashOf(cell->center.latitude, cell->center.longitude), hash);
    // Each edge and the nearest numbers on both sides of it.
    for (double edgeLat : {cell->latLow, cell->latHigh}) {
      for (double p : {edgeLat, std::nextafter(edgeLat, -91.0), std::nextafter(edgeLat, 91.0)}) {
        if (p < -90 || p > 90) continue;
        GeoLocation at(p, cell->center.longitude);
        EXPECT_EQ(cell->holds(at), hashOf(p, cell->center.longitude) == hash) << p;
      }
    }
    for (double edgeLon : {cell->lonLow, cell->lonHigh}) {
      for (double p : {edgeLon, std::nextafter(edgeLon, -181.0), std::nextafter(edgeLon, 181.0)}) {
        if (p < -180 || p > 180) continue;
        GeoLocation at(cell->center.latitude, p);
        EXPECT_EQ(cell->holds(at), hashOf(cell->center.latitude, p) == hash) << p;
      }
    }
  }
  // The corners of the world belong to the lowest and highest cells.
  for (auto [latitude, longitude] : {std::pair{-90.0, -180.0}, std::pair{90.0, 180.0}}) {
    std::string hash = hashOf(latitude, longitude);
    EXPECT_TRUE(GeoCell::of(&hash)->holds(GeoLocation(latitude, longitude))) << hash;
  }
}

TEST(GeoCellTest, RefusesTextThatNamesNoCell) {
  const std::string shortHash = "tsq4b", foreign = "tsq4bxyzaa", longer = "tsq4bxyz0123";
  EXPECT_FALSE(GeoCell::of(nullptr));
  EXPECT_FALSE(GeoCell::of(&shortHash));
  EXPECT_FALSE(GeoCell::of(&foreign));  // 'a' is not in the alphabet
  auto cell = GeoCell::of(&longer);     // longer hashes name their first ten characters
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->hash, "tsq4bxyz01");
}

}  // namespace
}  // namespace glimora
