// GeoLocation: construction checks, bit-pattern equality and its hash, text and stored map.
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "backend/geo/BaseLocationContent.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {
namespace {

// Pins how a coordinate pair is checked, compared, hashed, printed and turned into a JSON map. The
// helper here returns the refusal text, or an empty string when construction succeeds; an
// exception that is not an invalid_argument escapes and fails the test. Comparison, equality and
// hash have to agree on bit patterns, or hashed sets would misplace locations.
std::string constructionError(double lat, double lon) {
  try {
    GeoLocation location(lat, lon);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(GeoLocationTest, AcceptsTheClosedRangesAndRefusesTheRest) {
  EXPECT_EQ(constructionError(90, 180), "");
  EXPECT_EQ(constructionError(-90, -180), "");
  EXPECT_EQ(constructionError(90.000001, 0), "Not a valid geo location: 90.000001, 0");
  EXPECT_EQ(constructionError(0, -180.5), "Not a valid geo location: 0, -180.5");
  EXPECT_EQ(constructionError(std::nan(""), 1), "Not a valid geo location: NaN, 1");
  EXPECT_EQ(constructionError(1, std::numeric_limits<double>::infinity()),
            "Not a valid geo location: 1, Infinity");
  // The static check gives the same verdict without throwing.
  EXPECT_FALSE(GeoLocation::coordinatesValid(-90.5, 0));
  EXPECT_TRUE(GeoLocation::coordinatesValid(-90, 180));
}

TEST(GeoLocationTest, CompareOrdersByValueThenBitPattern) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(GeoLocation::compare(1, 2), -1);
  EXPECT_EQ(GeoLocation::compare(2, 1), 1);
  EXPECT_EQ(GeoLocation::compare(3.5, 3.5), 0);
  EXPECT_EQ(GeoLocation::compare(-0.0, 0.0), -1);  // the sign bit makes -0.0 negative
  EXPECT_EQ(GeoLocation::compare(0.0, -0.0), 1);
  // Plain == would call NaN unequal to itself; here identical bits compare as equal.
  EXPECT_EQ(GeoLocation::compare(nan, nan), 0);
  EXPECT_EQ(GeoLocation::compare(nan, 1), 1);  // positive NaN bits exceed every finite value's
  EXPECT_EQ(GeoLocation::compare(-nan, nan), -1);
}

TEST(GeoLocationTest, EqualityFollowsCompareAndIgnoresContent) {
  GeoLocation a(28.6, 77.2);
  EXPECT_TRUE(a.equals(a));
  EXPECT_EQ(a, GeoLocation(28.6, 77.2, std::make_shared<BaseLocationContent>(3)));
  // The longitudes differ by about 2e-14, so equality allows no tolerance.
  EXPECT_FALSE(a == GeoLocation(28.6, 77.20000000000002));
  EXPECT_FALSE(GeoLocation(0.0, 0.0) == GeoLocation(-0.0, 0.0));
  EXPECT_FALSE(GeoLocation(0.0, 0.0) == GeoLocation(0.0, -0.0));
}

// The expected values fit 31 * fold(latitude) + fold(longitude) in wrapping 32-bit arithmetic,
// where fold XORs the high and low halves of the double. For (1, 2) that is 31 * 0x3FF00000 +
// 0x40000000, which wraps to -32505856.
TEST(GeoLocationTest, HashMixesBothBitPatterns) {
  EXPECT_EQ(GeoLocation(0, 0).hashCode(), 0);
  EXPECT_EQ(GeoLocation(1, 2).hashCode(), -32505856);
  EXPECT_EQ(GeoLocation(28.6, 77.2).hashCode(), -409304994);
  EXPECT_EQ(GeoLocation(-0.0, 0).hashCode(), std::numeric_limits<std::int32_t>::min());
  // The repeated (1, 2) collapses, while the swapped pair stays distinct.
  std::unordered_set<GeoLocation> set{GeoLocation(1, 2), GeoLocation(1, 2), GeoLocation(2, 1)};
  EXPECT_EQ(set.size(), 2u);
}

TEST(GeoLocationTest, TextUsesShortestRoundTripNumbers) {
  EXPECT_EQ(GeoLocation(28.6, 77.2).toString(), "GeoLocation(28.6, 77.2)");
  // The sum 0.1 + 0.2 is not the double nearest 0.3, so all its digits are needed to read back the
  // same value.
  EXPECT_EQ(GeoLocation(-0.0, 0.1 + 0.2).toString(), "GeoLocation(-0, 0.30000000000000004)");
}

TEST(GeoLocationTest, MapHoldsTheCoordinatePairAndContent) {
  nlohmann::json bare = GeoLocation(28.6, -77.25).toMap();
  // The pair is an object keyed "0" and "1", not an array, and "content" is present as null when
  // none was given.
  EXPECT_EQ(bare, nlohmann::json::parse(R"({"l": {"0": 28.6, "1": -77.25}, "content": null})"));

  auto content = std::make_shared<BaseLocationContent>();
  EXPECT_EQ(content->contentType(), -1);
  // Set before toMap so that the map carries 2 rather than the default -1.
  content->setContentType(2);
  nlohmann::json withContent = GeoLocation(1, 2, content).toMap();
  EXPECT_EQ(withContent["content"], nlohmann::json::parse(R"({"type": 2})"));
  EXPECT_EQ(content->ToString(), R"({"type":2})");
}

}  // namespace
}  // namespace glimora
