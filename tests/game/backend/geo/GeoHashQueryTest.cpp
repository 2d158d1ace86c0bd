// Geohash ranges: one cell's range, the range relations and joins, and the ranges planned for
// a circle, checked against sample points inside it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoUtils.h"
#include "game/backend/geo/ErrorOf.h"

namespace glimora {
namespace {

using geotest::errorOf;

using Range = std::pair<std::string, std::string>;

// Turns the ranges into pairs of text that a failed comparison can print. The order of the set is
// kept, so comparing two results checks the order of the ranges as well.
std::vector<Range> rangesOf(const std::set<GeoHashQuery>& queries) {
  std::vector<Range> out;
  for (const auto& q : queries)
    out.emplace_back(q.getStartValue(), q.getEndValue());
  return out;
}

// One range to work out: `bits` counts from the front of `hash`, five to a character, and `start`
// and `end` are the expected limits, with the end not included.
struct CellCase {
  const char* hash;
  int bits;
  const char* start;
  const char* end;
};

class QueryForGeoHashTest : public testing::TestWithParam<CellCase> {};

TEST_P(QueryForGeoHashTest, GivesTheRangeOfTheLeadingBits) {
  const CellCase& c = GetParam();
  GeoHashQuery query = GeoHashQuery::queryForGeoHash(GeoHash(std::string(c.hash)), c.bits);
  EXPECT_EQ(query.getStartValue(), c.start);
  EXPECT_EQ(query.getEndValue(), c.end);
}

// The start is the hash with its free bits at zero, and the end is one step further in the last
// character used. For "t" with two bits, 25 is 11001, so the leading 11 gives 24 to 32: 's' is 24,
// and 32 is past the alphabet, hence "~". The last case asks for 110 bits, 22 characters, of a
// hash that has ten.
INSTANTIATE_TEST_SUITE_P(Cells, QueryForGeoHashTest,
                         testing::Values(
                             // Whole characters.
                             CellCase{"ttnfswrr46", 20, "ttnf", "ttng"},
                             CellCase{"ttnfswrr46", 50, "ttnfswrr46", "ttnfswrr47"},
                             // Two bits of the fourth character left free: f=14 -> d=12..h=16.
                             CellCase{"ttnfswrr46", 18, "ttnd", "ttnh"},
                             // One bit of the world: t=25 lies in the upper half, 16..32.
                             CellCase{"ttnfswrr46", 1, "h", "~"},
                             CellCase{"ttnfswrr46", 2, "s", "~"}, CellCase{"0000", 1, "0", "h"},
                             // An end past the alphabet becomes "~".
                             CellCase{"zzzz", 20, "zzzz", "zzz~"},
                             // Fewer characters than the bits need: everything below the hash.
                             CellCase{"ttnf", 21, "ttnf", "ttnf~"},
                             CellCase{"ttnfswrr46", 110, "ttnfswrr46", "ttnfswrr46~"}));

// With no bits there is no leading character to build a range from, so zero is refused instead of
// standing for the whole world.
TEST(QueryForGeoHashTest, RefusesNoBits) {
  EXPECT_EQ(errorOf([] { GeoHashQuery::queryForGeoHash(GeoHash(std::string("ttnf")), 0); }),
            "Not a valid number of query bits: 0");
}

struct JoinCase {
  Range a;
  Range b;
  bool aIsPrefixB;      // b overlaps or touches a from below
  bool aIsSuperQueryB;  // b covers a
  bool joinable;
  Range joined;  // of a.joinWith(b) and b.joinWith(a), when joinable
};

class RangeRelationTest : public testing::TestWithParam<JoinCase> {};

// isPrefix and isSuperQuery depend on which side asks, so they are checked from `a` only. Being
// joinable and the joined range must not depend on it, so those are checked from both sides.
TEST_P(RangeRelationTest, RelationsAndJoin) {
  const JoinCase& c = GetParam();
  GeoHashQuery a(c.a.first, c.a.second);
  GeoHashQuery b(c.b.first, c.b.second);
  EXPECT_EQ(a.isPrefix(b), c.aIsPrefixB);
  EXPECT_EQ(a.isSuperQuery(b), c.aIsSuperQueryB);
  EXPECT_EQ(a.canJoinWith(b), c.joinable);
  EXPECT_EQ(b.canJoinWith(a), c.joinable);
  if (c.joinable) {
    GeoHashQuery joined(c.joined.first, c.joined.second);
    EXPECT_EQ(a.joinWith(b), joined);
    EXPECT_EQ(b.joinWith(a), joined);
  } else {
    // The message names the ranges in the order of the call, so it is compared for `a.joinWith(b)`
    // alone.
    EXPECT_EQ(errorOf([&] { a.joinWith(b); }),
              "Can't join these 2 queries: " + a.toString() + ", " + b.toString());
  }
}

// The relations compare text, not places on the map. In the last pair "ttn~" and "ttp0" follow
// each other in the alphabet of cells, with n=20 and p=21, but as text "ttn~" is smaller than
// "ttp0", so they count as having a gap. A range covers itself, as the pair of equal ranges shows.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RangeRelationTest,
    testing::Values(
        // Touching from below.
        JoinCase{{"ttng", "ttnh"}, {"ttnf", "ttng"}, true, false, true, {"ttnf", "ttnh"}},
        // Overlapping from below.
        JoinCase{{"ttnf", "ttnk"}, {"ttnd", "ttnh"}, true, false, true, {"ttnd", "ttnk"}},
        // Touching from above: the relation belongs to the other side.
        JoinCase{{"ttnf", "ttng"}, {"ttng", "ttnh"}, false, false, true, {"ttnf", "ttnh"}},
        // Covered, and covering.
        JoinCase{{"ttnf", "ttng"}, {"ttnd", "ttnh"}, false, true, true, {"ttnd", "ttnh"}},
        JoinCase{{"ttn", "ttn~"}, {"ttnf", "ttng"}, false, false, true, {"ttn", "ttn~"}},
        JoinCase{{"ttnf", "ttng"}, {"ttnf", "ttng"}, false, true, true, {"ttnf", "ttng"}},
        // Same start, longer end covers.
        JoinCase{{"ttnf", "ttng"}, {"ttnf", "ttnh"}, false, true, true, {"ttnf", "ttnh"}},
        // A gap between them.
        JoinCase{{"ttnf", "ttng"}, {"ttnh", "ttnj"}, false, false, false, {}},
        JoinCase{{"ttp0", "ttp1"}, {"ttnz", "ttn~"}, false, false, false, {}}));

TEST(GeoHashQueryTest, ContainsIsHalfOpenAndTildeEndsCoverTheirPrefix) {
  GeoHashQuery cell("ttnf", "ttng");
  EXPECT_TRUE(cell.containsGeoHash(GeoHash(std::string("ttnf"))));
  // A longer hash sorts after its own prefix and before the next one, so "ttnfzzzzzz" lies between
  // "ttnf" and "ttng".
  EXPECT_TRUE(cell.containsGeoHash(GeoHash(std::string("ttnfzzzzzz"))));
  EXPECT_FALSE(cell.containsGeoHash(GeoHash(std::string("ttng"))));
  EXPECT_FALSE(cell.containsGeoHash(GeoHash(std::string("ttne"))));

  GeoHashQuery top("ttnz", "ttn~");
  EXPECT_TRUE(top.containsGeoHash(GeoHash(std::string("ttnz"))));
  // '~' sorts after 'z', so however many z's follow, the hash stays below "ttn~". An end of "ttnz"
  // followed by a fixed number of z's would not hold every longer hash.
  EXPECT_TRUE(top.containsGeoHash(GeoHash(std::string("ttnzzzzzzzzzzzzzzzzzzz"))));
  EXPECT_FALSE(top.containsGeoHash(GeoHash(std::string("ttp0"))));
  EXPECT_FALSE(top.containsGeoHash(GeoHash(std::string("ttny"))));
}

TEST(GeoHashQueryTest, ValueSemanticsAndText) {
  GeoHashQuery q("ttnf", "ttng");
  EXPECT_EQ(q, GeoHashQuery("ttnf", "ttng"));
  EXPECT_FALSE(q == GeoHashQuery("ttnf", "ttnh"));
  // The text hash multiplies by 31 and adds each character: "ttnf" gives 3570744 and "ttng"
  // 3570745, and 3570744 * 31 + 3570745 = 114263809.
  EXPECT_EQ(q.hashCode(), 114263809);  // hash("ttnf") * 31 + hash("ttng")
  EXPECT_EQ(q.toString(), "GeoHashQuery{startValue='ttnf', endValue='ttng'}");
  // Three go in and two stay: the equal ranges must have equal hashes for the set to see them as
  // one.
  std::unordered_set<GeoHashQuery> set{q, GeoHashQuery("ttnf", "ttng"), GeoHashQuery("a", "b")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(GeoHashQueryUtilsTest, BitBudgets) {
  using Utils = GeoHashQuery::Utils;
  // The budget is a fraction here, about 10.7 bits for 12 km: how often the half circle from pole
  // to pole can be halved before a piece is smaller than the radius.
  EXPECT_NEAR(Utils::bitsLatitude(12000), std::log2(20003930.0 / 12000), 1e-12);
  EXPECT_EQ(Utils::bitsLatitude(0), 110.0);  // capped at 22 characters
  EXPECT_EQ(Utils::bitsLatitude(1e-30), 110.0);
  // One bit is the least the longitude budget gives: for no radius, for a radius wider than the
  // world, and at a pole, where a degree of longitude has no length.
  EXPECT_EQ(Utils::bitsLongitude(0, 28.6), 1.0);
  EXPECT_EQ(Utils::bitsLongitude(1e9, 0), 1.0);  // the whole circle
  EXPECT_EQ(Utils::bitsLongitude(1000, 90), 1.0);
  EXPECT_NEAR(Utils::bitsLongitude(12000, 0),
              std::log2(360 / GeoUtils::distanceToLongitudeDegrees(12000, 0)), 1e-12);

  // 12 km near Delhi: 10 bits of latitude give 20; 11 of longitude give 21.
  EXPECT_EQ(Utils::bitsForBoundingBox(GeoLocation(28.6, 77.2), 12000), 20);
  // Latitude gives 16 whole bits, so 32 in all. Longitude also gives 16 but comes first in the
  // interleaving, so it needs only 31. The smaller total is used, since more bits would make the
  // cells too narrow on one axis.
  EXPECT_EQ(Utils::bitsForBoundingBox(GeoLocation(28.6, 77.2), 300), 31);
  // At a pole the longitude budget collapses to one bit.
  EXPECT_EQ(Utils::bitsForBoundingBox(GeoLocation(90, 0), 1000), 1);
}

// The point `metres` from (lat, lon) along `bearing` on the sphere GeoUtils measures on.
GeoLocation destination(double lat, double lon, double bearing, double metres) {
  // The mean of the equatorial and polar radii, 6367994.65 m, which makes one degree 111142.47 m.
  // It has to agree with GeoUtils, because the points made here are then measured with
  // GeoUtils::distance.
  const double radius = (6378137.0 + 6357852.3) / 2;
  double phi1 = lat * std::numbers::pi / 180;
  double lambda1 = lon * std::numbers::pi / 180;
  double theta = bearing * std::numbers::pi / 180;
  double delta = metres / radius;
  double phi2 = std::asin(std::sin(phi1) * std::cos(delta) +
                          std::cos(phi1) * std::sin(delta) * std::cos(theta));
  double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                        std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  // Going east from 179.999 can pass 180, so the longitude is wrapped back into range before a
  // GeoLocation is made of it.
  return GeoLocation(phi2 * 180 / std::numbers::pi,
                     GeoUtils::wrapLongitude(lambda2 * 180 / std::numbers::pi));
}

struct CircleCase {
  double latitude;
  double longitude;
  double radius;

  // GoogleTest finds this friend by its name and uses it to print the parameter in test names and
  // failures, where it would otherwise show raw bytes.
  friend void PrintTo(const CircleCase& c, std::ostream* out) {
    *out << "(" << c.latitude << ", " << c.longitude << ") r=" << c.radius;
  }
};

class QueriesAtLocationTest : public testing::TestWithParam<CircleCase> {};

TEST_P(QueriesAtLocationTest, CoverTheCircleWithDisjointRanges) {
  const CircleCase& c = GetParam();
  GeoLocation centre(c.latitude, c.longitude);
  std::set<GeoHashQuery> queries = GeoHashQuery::queriesAtLocation(centre, c.radius);
  ASSERT_FALSE(queries.empty());
  // The plan takes one cell for each of nine points, three latitudes by three longitudes, and
  // joining can only lower that number.
  EXPECT_LE(queries.size(), 9u);
  for (const auto& q : queries) {
    EXPECT_LT(q.getStartValue(), q.getEndValue());
    // Ranges that overlap or touch can be joined, so if no two can, none holds a position twice
    // and no two could have been read as one.
    for (const auto& other : queries) {
      if (!(q == other)) {
        EXPECT_FALSE(q.canJoinWith(other)) << q.toString() << other.toString();
      }
    }
  }
  int checked = 0;
  for (double fraction : {0.0, 0.3, 0.7, 0.95, 0.999}) {
    for (double bearing = 0; bearing < 360; bearing += 7.5) {
      GeoLocation point = destination(c.latitude, c.longitude, bearing, c.radius * fraction);
      // Rounding can put a point just outside the circle, where the plan owes nothing.
      if (GeoUtils::distance(centre, point) > c.radius) continue;
      GeoHash hash(point);
      bool covered = false;
      for (const auto& q : queries)
        covered = covered || q.containsGeoHash(hash);
      EXPECT_TRUE(covered) << point.toString() << " " << hash.getGeoHashString();
      ++checked;
    }
  }
  // Five fractions by 48 bearings make 240 points. This guards against the skip above leaving so
  // few that the test would pass without checking much.
  EXPECT_GT(checked, 100);
}

INSTANTIATE_TEST_SUITE_P(Circles, QueriesAtLocationTest,
                         testing::Values(CircleCase{28.6, 77.2, 12000},  // nearby rockets
                                         CircleCase{28.6, 77.2, 300},    // the shared effigy
                                         CircleCase{0, 0, 300},          // four big cells meet here
                                         CircleCase{0, 179.999, 12000},  // across the antimeridian
                                         CircleCase{-0.001, -179.9995, 300},
                                         CircleCase{-33.8688, 151.2093, 12000},
                                         CircleCase{70, -20, 50000}, CircleCase{45, 90, 1},
                                         CircleCase{12.97, 77.59, 2000000}));

TEST(QueriesAtLocationTest, KnownPlans) {
  // At 20 bits the cells are whole four-character ones. "ttnf" and "ttng" touch, so they become
  // the one range that ends at "ttnh".
  EXPECT_EQ(rangesOf(GeoHashQuery::queriesAtLocation(GeoLocation(28.6, 77.2), 12000)),
            (std::vector<Range>{{"ttnf", "ttnh"}}));
  // These four cells meet on the map, but other hashes sort between them, such as those starting
  // with "ttnfsu" between the first two, so they stay four ranges.
  EXPECT_EQ(rangesOf(GeoHashQuery::queriesAtLocation(GeoLocation(28.6, 77.2), 300)),
            (std::vector<Range>{{"ttnfsth", "ttnfst~"},
                                {"ttnfsv0", "ttnfsvh"},
                                {"ttnfswh", "ttnfsw~"},
                                {"ttnfsy0", "ttnfsyh"}}));
}

// The plan built step by step from the public pieces, joined the slow way: rescan all pairs,
// join the last joinable pair found, until none is left.
std::set<GeoHashQuery> pairwisePlan(const GeoLocation& centre, double radius) {
  // The precision is the bits divided by five, rounded up: 20 bits need 4 characters, 21 need 5
  // and 31 need 7.
  int bits = std::max(1, GeoHashQuery::Utils::bitsForBoundingBox(centre, radius));
  int precision = (bits + 4) / 5;
  double north = std::min(90.0, centre.latitude + radius / 110574);
  double south = std::max(-90.0, centre.latitude - radius / 110574);
  // A degree of longitude gets shorter towards the poles, so the same radius spans more degrees at
  // one edge than at the other. The wider span is taken, so that the outer points reach far enough
  // at both.
  double dLon = std::max(GeoUtils::distanceToLongitudeDegrees(radius, north),
                         GeoUtils::distanceToLongitudeDegrees(radius, south));
  std::set<GeoHashQuery> set;
  for (double lat : {centre.latitude, north, south}) {
    for (double lon : {centre.longitude, GeoUtils::wrapLongitude(centre.longitude + dLon),
                       GeoUtils::wrapLongitude(centre.longitude - dLon)}) {
      // Several of the nine points often lie in one cell; the set keeps its range once.
      set.insert(GeoHashQuery::queryForGeoHash(GeoHash(lat, lon, precision), bits));
    }
  }
  while (true) {
    // Holds copies, not references, because both originals are erased from the set before they are
    // joined.
    std::optional<std::pair<GeoHashQuery, GeoHashQuery>> pair;
    for (const auto& a : set) {
      for (const auto& b : set) {
        if (!(a == b) && a.canJoinWith(b)) {
          pair.emplace(a, b);
          // Leaves the inner loop only. The outer one goes on and may replace the pair, which is
          // why the last one found is joined.
          break;
        }
      }
    }
    if (!pair) return set;
    set.erase(pair->first);
    set.erase(pair->second);
    // Two ranges go and at most one comes back, so the set shrinks each time and the loop must
    // end.
    set.insert(pair->first.joinWith(pair->second));
  }
}

TEST(QueriesAtLocationTest, SweepJoinMatchesPairwiseJoining) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-180, 180), logRadius(0, 7);
  for (int i = 0; i < 2000; ++i) {
    GeoLocation centre(lat(random), lon(random));
    // Spreads the radii evenly over their powers of ten, from 1 m to 10,000 km, so small circles
    // are tried as often as huge ones. The fixed seed makes a failure repeatable.
    double radius = std::pow(10.0, logRadius(random));
    ASSERT_EQ(rangesOf(GeoHashQuery::queriesAtLocation(centre, radius)),
              rangesOf(pairwisePlan(centre, radius)))
        << centre.toString() << " r=" << radius;
  }
}

TEST(QueriesAtLocationTest, AntimeridianCircleReachesBothSides) {
  // At the equator 12 km is about 0.108 degrees, so the circle runs from about 179.88 to -179.90.
  // Both test points are inside it, on opposite sides of the line.
  auto queries = GeoHashQuery::queriesAtLocation(GeoLocation(0, 179.99), 12000);
  for (double lon : {179.95, -179.95}) {
    GeoHash hash(0.01, lon);
    bool covered = false;
    for (const auto& q : queries)
      covered = covered || q.containsGeoHash(hash);
    EXPECT_TRUE(covered) << lon;
  }
}

TEST(QueriesAtLocationTest, PoleClampsAndStaysValid) {
  for (double lat : {90.0, -90.0}) {
    auto queries = GeoHashQuery::queriesAtLocation(GeoLocation(lat, 0), 1000);
    ASSERT_FALSE(queries.empty());
    for (const auto& q : queries) {
      EXPECT_TRUE(Base32Utils::isValidBase32String(q.getStartValue()));
      std::string end = q.getEndValue();
      // '~' is an end mark and not a letter of the alphabet, so it is taken off before the rest is
      // checked.
      if (!end.empty() && end.back() == '~') end.pop_back();
      EXPECT_TRUE(Base32Utils::isValidBase32String(end)) << q.toString();
    }
    bool covered = false;
    for (const auto& q : queries)
      covered = covered || q.containsGeoHash(GeoHash(lat, 0));
    EXPECT_TRUE(covered);
  }
}

TEST(QueriesAtLocationTest, RefusesBadRadiiAndSubNanometreCells) {
  GeoLocation centre(28.6, 77.2);
  EXPECT_EQ(errorOf([&] { GeoHashQuery::queriesAtLocation(centre, -1); }),
            "Not a valid query radius: -1");
  EXPECT_EQ(errorOf([&] { GeoHashQuery::queriesAtLocation(centre, std::nan("")); }),
            "Not a valid query radius: NaN");
  EXPECT_EQ(errorOf([&] {
              GeoHashQuery::queriesAtLocation(centre, std::numeric_limits<double>::infinity());
            }),
            "Not a valid query radius: Infinity");
  // Latitude allows 57 whole bits, so 114 in all, and (114 + 4) / 5 = 23 characters, one more than
  // the longest hash.
  EXPECT_EQ(errorOf([&] { GeoHashQuery::queriesAtLocation(centre, 1e-10); }),
            "Precision of a GeoHash must be less than 23!");
  // This radius is so small that dividing by it overflows to infinity. The capped budget must
  // still end in the same refusal and not in a meaningless number of bits.
  EXPECT_EQ(errorOf([&] { GeoHashQuery::queriesAtLocation(centre, 1e-318); }),
            "Precision of a GeoHash must be less than 23!");
  // Zero is a (degenerate) circle: half the world in longitude. Negative zero is the same.
  EXPECT_FALSE(GeoHashQuery::queriesAtLocation(centre, 0).empty());
  // Negative zero is not less than zero, so it passes the check for negative radii and has to give
  // the same plan.
  EXPECT_EQ(GeoHashQuery::queriesAtLocation(centre, -0.0),
            GeoHashQuery::queriesAtLocation(centre, 0));
}

}  // namespace
}  // namespace glimora
