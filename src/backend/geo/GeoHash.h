// A geohash: the base-32 name of the cell that holds a position, one character per five bits
// of alternating longitude and latitude halvings. Longer hashes name smaller cells, and a cell's
// hash is a prefix of the hashes of every cell inside it.
//
// Invariant: the string is non-empty and made of Base32Utils::BASE32_CHARS only.
// Threading: a value type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class GeoHash {
 public:
  static constexpr int DEFAULT_PRECISION = 10;
  static constexpr int MAX_PRECISION = 22;
  static constexpr int MAX_PRECISION_BITS = MAX_PRECISION * Base32Utils::BITS_PER_BASE32_CHAR;

  // The hash of the position with DEFAULT_PRECISION characters.
  GeoHash(double latitude, double longitude);
  explicit GeoHash(const GeoLocation& location);

  // The hash of the position with `precision` characters. A coordinate exactly on a cell
  // boundary belongs to the lower (southern, western) cell.
  // Throws std::invalid_argument:
  //   "Precision of GeoHash must be larger than zero!" when precision < 1;
  //   "Precision of a GeoHash must be less than 23!" when precision > MAX_PRECISION;
  //   "Not valid location coordinates: [%f, %f]" (as written) for invalid coordinates.
  GeoHash(double latitude, double longitude, int precision);

  // Adopts an existing hash.
  // Throws std::invalid_argument "Not a valid geoHash: <hash>" when it is empty or has a
  // character outside the alphabet.
  explicit GeoHash(std::string hash);

  const std::string& getGeoHashString() const { return geoHash; }

  bool equals(const GeoHash& o) const { return geoHash == o.geoHash; }
  friend bool operator==(const GeoHash& a, const GeoHash& b) { return a.equals(b); }

  // The hash of the string (see stringHashCode).
  std::int32_t hashCode() const;

  // "GeoHash{geoHash='<hash>'}".
  std::string toString() const;

 private:
  std::string geoHash;
};

}  // namespace glimora

template <>
struct std::hash<glimora::GeoHash> {
  std::size_t operator()(const glimora::GeoHash& hash) const noexcept {
    return static_cast<std::uint32_t>(hash.hashCode());
  }
};
