/*
 * Turns a circle into a small ordered set of geohash string ranges. queriesAtLocation takes a bit
 * count from the radius through Utils, hashes the centre and eight points of the bounding box, and
 * has queryForGeoHash widen each hash to the range of its cell. It then sweeps the ranges in
 * operator< order and merges neighbours with canJoinWith and joinWith, which both rest on isPrefix
 * and isSuperQuery.
 */
#include "backend/geo/GeoHashQuery.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/Constants.h"
#include "backend/geo/GeoText.h"
#include "backend/geo/GeoUtils.h"

namespace glimora {
namespace {

void checkRadius(double radius) {
  if (!(radius >= 0) || std::isinf(radius)) {
    throw std::invalid_argument("Not a valid query radius: " + numberText(radius));
  }
}

// Bit budgets are compared, never used as counts directly, and any budget past the precision
// limit fails the same way later, so huge values (a denormal size gives an infinite longitude
// budget) are held to a range an int can take.
int floorBits(double bits) {
  constexpr double LIMIT = 1e6;
  if (std::isnan(bits)) return 1;  // converting NaN to int is undefined; 1 bit is the coarsest
  return static_cast<int>(std::floor(std::clamp(bits, -LIMIT, LIMIT)));
}

}  // namespace

double GeoHashQuery::Utils::bitsLatitude(double resolution) {
  // Each latitude bit halves the span from pole to pole, so a resolution of an eighth of that span
  // gives log2(8) = 3 bits.
  double bits = std::log2(Constants::EARTH_MERIDIONAL_CIRCUMFERENCE / 2 / resolution);
  return std::isnan(bits) ? bits : std::min(bits, double{GeoHash::MAX_PRECISION_BITS});
}

double GeoHashQuery::Utils::bitsLongitude(double resolution, double latitude) {
  double degrees = GeoUtils::distanceToLongitudeDegrees(resolution, latitude);
  if (!(std::fabs(degrees) > 0)) return 1;
  double bits = std::log2(360 / degrees);
  return std::isnan(bits) ? bits : std::max(1.0, bits);
}

int GeoHashQuery::Utils::bitsForBoundingBox(const GeoLocation& location, double size) {
  checkRadius(size);
  if (size == 0) size = 0.0;  // -0 is the point it equals, not a negative size
  double latitudeDegreesDelta = GeoUtils::distanceToLatitudeDegrees(size);
  double latitudeNorth = std::min(90.0, location.latitude + latitudeDegreesDelta);
  double latitudeSouth = std::max(-90.0, location.latitude - latitudeDegreesDelta);
  // Geohash bits alternate between the axes, longitude first, so n latitude bits are complete
  // after 2n bits and n longitude bits after 2n - 1. With 5 latitude bits and 4 longitude bits at
  // both edges, the result is min(10, 7) = 7.
  int bitsLat = floorBits(bitsLatitude(size)) * 2;
  // A degree of longitude shrinks towards the poles, so the two edges can give different budgets;
  // taking the smaller one allows for the edge nearer a pole.
  int bitsLongNorth = floorBits(bitsLongitude(size, latitudeNorth)) * 2 - 1;
  int bitsLongSouth = floorBits(bitsLongitude(size, latitudeSouth)) * 2 - 1;
  return std::min({bitsLat, bitsLongNorth, bitsLongSouth});
}

GeoHashQuery::GeoHashQuery(std::string startValue, std::string endValue)
    : startValue(std::move(startValue)), endValue(std::move(endValue)) {}

GeoHashQuery GeoHashQuery::queryForGeoHash(const GeoHash& geohash, int bits) {
  if (bits < 1) {
    throw std::invalid_argument("Not a valid number of query bits: " + std::to_string(bits));
  }
  const std::string& hash = geohash.getGeoHashString();
  auto precision = static_cast<std::size_t>((bits + Base32Utils::BITS_PER_BASE32_CHAR - 1) /
                                            Base32Utils::BITS_PER_BASE32_CHAR);
  if (hash.size() < precision) return GeoHashQuery(hash, hash + "~");
  std::string base = hash.substr(0, precision - 1);
  int lastValue = Base32Utils::base32CharToValue(hash[precision - 1]);
  int significantBits = bits - static_cast<int>(base.size()) * Base32Utils::BITS_PER_BASE32_CHAR;
  int unusedBits = Base32Utils::BITS_PER_BASE32_CHAR - significantBits;
  // Clearing the unused low bits gives the first character value of the block, and adding the
  // block's size gives the first value after it. For 7 bits at 5 bits a character, the second
  // character has 3 unused bits: a last value of 21 gives start 16 and end 24.
  int start = (lastValue >> unusedBits) << unusedBits;
  int end = start + (1 << unusedBits);
  std::string startHash = base + Base32Utils::valueToBase32Char(start);
  // A block at the top of the alphabet has no next character: a last value of 29 with 3 unused
  // bits gives end 32, so the range closes with "~".
  std::string endHash = end > 31 ? base + "~" : base + Base32Utils::valueToBase32Char(end);
  return GeoHashQuery(std::move(startHash), std::move(endHash));
}

std::set<GeoHashQuery> GeoHashQuery::queriesAtLocation(const GeoLocation& location, double radius) {
  checkRadius(radius);
  if (radius == 0) radius = 0.0;  // -0 reads as the point it equals
  // A radius longer than the pole-to-pole span makes the budget negative, and queryForGeoHash
  // throws below 1.
  int queryBits = std::max(1, Utils::bitsForBoundingBox(location, radius));
  auto precision = static_cast<int>(
      std::ceil(static_cast<float>(queryBits) / Base32Utils::BITS_PER_BASE32_CHAR));

  double latitude = location.latitude;
  double longitude = location.longitude;
  double latitudeDegrees = radius / Constants::METERS_PER_DEGREE_LATITUDE;
  double latitudeNorth = std::min(90.0, latitude + latitudeDegrees);
  double latitudeSouth = std::max(-90.0, latitude - latitudeDegrees);
  // The edge nearer a pole needs more degrees for the same distance; the wider value is used for
  // the whole box.
  double longitudeDelta = std::max(GeoUtils::distanceToLongitudeDegrees(radius, latitudeNorth),
                                   GeoUtils::distanceToLongitudeDegrees(radius, latitudeSouth));
  double east = GeoUtils::wrapLongitude(longitude + longitudeDelta);
  double west = GeoUtils::wrapLongitude(longitude - longitudeDelta);

  const double points[9][2] = {
      {latitude, longitude},      {latitude, east},      {latitude, west},
      {latitudeNorth, longitude}, {latitudeNorth, east}, {latitudeNorth, west},
      {latitudeSouth, longitude}, {latitudeSouth, east}, {latitudeSouth, west},
  };
  std::set<GeoHashQuery> queries;
  for (const auto& point : points) {
    queries.insert(queryForGeoHash(GeoHash(point[0], point[1], precision), queryBits));
  }

  // Join every run of overlapping or touching ranges into one. Two well-formed ranges can join
  // exactly when they overlap or touch, and a join is their union, so joining pairs in any
  // order ends with these same unions; a sweep in start order finds them without rescanning.
  std::set<GeoHashQuery> joined;
  auto current = queries.begin();
  GeoHashQuery run = *current;
  for (++current; current != queries.end(); ++current) {
    if (current->canJoinWith(run)) {
      run = run.joinWith(*current);
    } else {
      // Runs finish in ascending order, so the end is the right insertion hint.
      joined.insert(joined.end(), std::move(run));
      run = *current;
    }
  }
  joined.insert(joined.end(), std::move(run));
  queries = std::move(joined);
  return queries;
}

// The argument is the lower range. For this = [d, g), the range [b, d) qualifies by touching at d;
// one that starts at d or reaches g does not.
bool GeoHashQuery::isPrefix(const GeoHashQuery& other) const {
  return compareOrdinal(other.endValue, startValue) >= 0 &&
         compareOrdinal(other.startValue, startValue) < 0 &&
         compareOrdinal(other.endValue, endValue) < 0;
}

bool GeoHashQuery::isSuperQuery(const GeoHashQuery& other) const {
  return compareOrdinal(other.startValue, startValue) <= 0 &&
         compareOrdinal(other.endValue, endValue) >= 0;
}

bool GeoHashQuery::canJoinWith(const GeoHashQuery& other) const {
  return isPrefix(other) || other.isPrefix(*this) || isSuperQuery(other) ||
         other.isSuperQuery(*this);
}

// The branches use the same four tests as canJoinWith, so this throws exactly when that returns
// false. Joining [b, d) with [d, g) takes the first branch and gives [b, g).
GeoHashQuery GeoHashQuery::joinWith(const GeoHashQuery& other) const {
  if (other.isPrefix(*this)) return GeoHashQuery(startValue, other.endValue);
  if (isPrefix(other)) return GeoHashQuery(other.startValue, endValue);
  if (isSuperQuery(other)) return other;
  if (other.isSuperQuery(*this)) return *this;
  throw std::invalid_argument("Can't join these 2 queries: " + toString() + ", " +
                              other.toString());
}

bool GeoHashQuery::containsGeoHash(const GeoHash& hash) const {
  const std::string& value = hash.getGeoHashString();
  return compareOrdinal(startValue, value) <= 0 && compareOrdinal(endValue, value) > 0;
}

bool operator<(const GeoHashQuery& a, const GeoHashQuery& b) {
  int byStart = compareOrdinal(a.startValue, b.startValue);
  if (byStart != 0) return byStart < 0;
  return compareOrdinal(a.endValue, b.endValue) < 0;
}

std::int32_t GeoHashQuery::hashCode() const {
  // Unsigned arithmetic wraps on overflow, where the same sum in signed ints would be undefined.
  auto result = static_cast<std::uint32_t>(stringHashCode(startValue));
  result = result * 31 + static_cast<std::uint32_t>(stringHashCode(endValue));
  return static_cast<std::int32_t>(result);
}

std::string GeoHashQuery::toString() const {
  return "GeoHashQuery{startValue='" + startValue + "', endValue='" + endValue + "'}";
}

}  // namespace glimora
