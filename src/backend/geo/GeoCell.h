// The cell a stored geohash names at the precision live queries record keys at, decoded in
// one pass: its centre (where a key known only by its cell is recorded) and its bounds.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

// The bounds of the cell named by a geohash's first `count` bits (`bits`, the last of them
// lowest; 1 <= count <= 64), in degrees; exact, every edge being a dyadic fraction of the range.
struct CellBounds {
  static CellBounds ofBits(std::uint64_t bits, int count);

  double latLow, latHigh, lonLow, lonHigh;
};

struct GeoCell {
  // Bits of the hash a cell is decoded from: the stored hashes' precision.
  static constexpr int BITS = GeoHash::DEFAULT_PRECISION * Base32Utils::BITS_PER_BASE32_CHAR;

  // The cell `text` names (a view of `text`); nothing when the text is null, shorter or not a
  // geohash.
  static std::optional<GeoCell> of(const std::string* text);

  GeoLocation center;
  std::string_view hash;  // the first GeoHash::DEFAULT_PRECISION characters of the text
  double latLow, latHigh, lonLow, lonHigh;

  // True when `location` has this cell's hash. Encoding halves each range and goes up only
  // when the coordinate is above the middle, so a cell holds its upper edge and, at the lowest
  // cell of a coordinate, its lower edge too.
  bool holds(const GeoLocation& location) const {
    return (location.latitude > latLow || latLow == -90) && location.latitude <= latHigh &&
           (location.longitude > lonLow || lonLow == -180) && location.longitude <= lonHigh;
  }
};

}  // namespace glimora
