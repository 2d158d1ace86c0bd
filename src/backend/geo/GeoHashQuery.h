// A half-open range [startValue, endValue) of geohash strings under ordinal order, and the
// planning of the few ranges whose union covers a circle on the earth. A live geo query turns
// each range into one ordered range query on the database's "g" values.
//
// An endValue ending in "~" stands for the end of every hash that begins with the characters
// before it: "~" sorts after every alphabet character.
//
// All string comparisons are ordinal by UTF-16 code unit (compareOrdinal), the order the
// database uses.
// Threading: a value type; the class-wide functions are pure.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class GeoHashQuery {
 public:
  // The bit budgets of the range planning. Resolutions and sizes are in metres.
  class Utils {
   public:
    Utils() = delete;

    // Bits of latitude that resolve `resolution` metres, at most GeoHash::MAX_PRECISION_BITS.
    static double bitsLatitude(double resolution);
    // Bits of longitude that resolve `resolution` metres at `latitude`, at least 1.
    static double bitsLongitude(double resolution, double latitude);
    // Bits of geohash whose cells are at least `size` metres across around `location`.
    // Throws std::invalid_argument "Not a valid query radius: <size>" unless size is finite
    // and not negative.
    static int bitsForBoundingBox(const GeoLocation& location, double size);
  };

  GeoHashQuery(std::string startValue, std::string endValue);

  const std::string& getStartValue() const { return startValue; }
  const std::string& getEndValue() const { return endValue; }

  // The range of every hash that shares the first `bits` bits of `geohash`; a hash shorter
  // than those bits gives [hash, hash + "~").
  // Throws std::invalid_argument "Not a valid number of query bits: <bits>" when bits < 1.
  static GeoHashQuery queryForGeoHash(const GeoHash& geohash, int bits);

  // Ranges that together cover every position within `radius` metres of `location`: the cells
  // of the centre and of eight points on the bounding box, with overlapping or touching ranges
  // joined. Ordered by start, then end.
  // Throws std::invalid_argument "Not a valid query radius: <radius>" unless the radius is
  // finite and not negative, and the GeoHash precision error when the radius is so small that
  // its cells would need more than GeoHash::MAX_PRECISION characters (below a nanometre).
  static std::set<GeoHashQuery> queriesAtLocation(const GeoLocation& location, double radius);

  // `other` overlaps or touches this range from below.
  bool isPrefix(const GeoHashQuery& other) const;
  // `other` covers this range.
  bool isSuperQuery(const GeoHashQuery& other) const;
  bool canJoinWith(const GeoHashQuery& other) const;
  // The union of two joinable ranges.
  // Throws std::invalid_argument "Can't join these 2 queries: <this>, <other>" otherwise.
  GeoHashQuery joinWith(const GeoHashQuery& other) const;
  bool containsGeoHash(const GeoHash& hash) const;

  bool equals(const GeoHashQuery& o) const {
    return endValue == o.endValue && startValue == o.startValue;
  }
  friend bool operator==(const GeoHashQuery& a, const GeoHashQuery& b) { return a.equals(b); }
  // Ordinal by start, then by end.
  friend bool operator<(const GeoHashQuery& a, const GeoHashQuery& b);

  // hash(startValue) * 31 + hash(endValue), with stringHashCode.
  std::int32_t hashCode() const;

  // "GeoHashQuery{startValue='<start>', endValue='<end>'}".
  std::string toString() const;

 private:
  std::string startValue;
  std::string endValue;
};

}  // namespace glimora

template <>
struct std::hash<glimora::GeoHashQuery> {
  std::size_t operator()(const glimora::GeoHashQuery& query) const noexcept {
    return static_cast<std::uint32_t>(query.hashCode());
  }
};
