// A position on the earth in degrees, with an optional content payload: the value every
// geohash computation and every stored geo entry is made from.
//
// Invariant after construction: latitude in [-90, 90] and longitude in [-180, 180]. The fields
// are public like any plain record; code that assigns them keeps the invariant.
// Ownership: `content` is shared with every copy of the value.
// Threading: a value type with no shared state beyond `content`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cloud/Json.h"

#include "backend/geo/BaseLocationContent.h"

namespace glimora {

class GeoLocation {
 public:
  // Throws std::invalid_argument "Not a valid geo location: <latitude>, <longitude>" when the
  // coordinates are out of range (or not numbers).
  GeoLocation(double latitude, double longitude);
  GeoLocation(double latitude, double longitude, std::shared_ptr<BaseLocationContent> content);

  // Both ranges inclusive; false for NaN.
  static bool coordinatesValid(double latitude, double longitude);

  // -1, 0 or 1. By value first; values neither smaller nor greater than each other (0.0 and
  // -0.0, NaNs) order by their bit patterns read as signed 64-bit integers, so 0.0 and -0.0
  // differ and a NaN equals only the same NaN pattern.
  static int compare(double d1, double d2);

  // {"l": {"0": latitude, "1": longitude}, "content": the content's map, or null without one}.
  Json toMap() const;

  // Same latitude and longitude under `compare`; the content is not compared.
  bool equals(const GeoLocation& o) const;
  friend bool operator==(const GeoLocation& a, const GeoLocation& b) { return a.equals(b); }

  // Consistent with `equals`: a mix of the 64-bit patterns of latitude and longitude.
  std::int32_t hashCode() const;

  // "GeoLocation(<latitude>, <longitude>)" with the shortest round-trip number texts.
  std::string toString() const;

  double latitude;
  double longitude;
  // Kept for the stored layout; nothing sets or reads it.
  double altitude = 0.0;
  std::shared_ptr<BaseLocationContent> content;
};

}  // namespace glimora

template <>
struct std::hash<glimora::GeoLocation> {
  std::size_t operator()(const glimora::GeoLocation& location) const noexcept {
    return static_cast<std::uint32_t>(location.hashCode());
  }
};
