#include "backend/geo/GeoHash.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "backend/geo/GeoText.h"

namespace glimora {

GeoHash::GeoHash(double latitude, double longitude)
    : GeoHash(latitude, longitude, DEFAULT_PRECISION) {}

GeoHash::GeoHash(const GeoLocation& location)
    : GeoHash(location.latitude, location.longitude, DEFAULT_PRECISION) {}

GeoHash::GeoHash(double latitude, double longitude, int precision) {
  if (precision < 1) {
    throw std::invalid_argument("Precision of GeoHash must be larger than zero!");
  }
  if (precision > MAX_PRECISION) {
    throw std::invalid_argument("Precision of a GeoHash must be less than " +
                                std::to_string(MAX_PRECISION + 1) + "!");
  }
  if (!GeoLocation::coordinatesValid(latitude, longitude)) {
    // The placeholders are part of the message callers match on; they stay unfilled.
    throw std::invalid_argument("Not valid location coordinates: [%f, %f]");
  }
  // Bit b halves the longitude range when b is even and the latitude range when it is odd. The
  // bits come from the data, so each range end moves by a select rather than a branch: random
  // positions would otherwise cost a misprediction per bit.
  double lonLow = -180, lonHigh = 180;
  double latLow = -90, latHigh = 90;
  std::uint64_t bits = 0;  // every bit so far; the low five are the current character's
  const int totalBits = precision * Base32Utils::BITS_PER_BASE32_CHAR;
  geoHash.resize(static_cast<std::size_t>(precision));
  for (int b = 0; b < totalBits; ++b) {
    bool upper;
    if ((b & 1) == 0) {
      double mid = (lonLow + lonHigh) / 2;
      upper = longitude > mid;
      lonLow = upper ? mid : lonLow;
      lonHigh = upper ? lonHigh : mid;
    } else {
      double mid = (latLow + latHigh) / 2;
      upper = latitude > mid;
      latLow = upper ? mid : latLow;
      latHigh = upper ? latHigh : mid;
    }
    bits = (bits << 1) | (upper ? 1u : 0u);
    if (b % Base32Utils::BITS_PER_BASE32_CHAR == Base32Utils::BITS_PER_BASE32_CHAR - 1) {
      geoHash[static_cast<std::size_t>(b / Base32Utils::BITS_PER_BASE32_CHAR)] =
          Base32Utils::BASE32_CHARS[bits & 31];
    }
  }
}

GeoHash::GeoHash(std::string hash) : geoHash(std::move(hash)) {
  if (geoHash.empty() || !Base32Utils::isValidBase32String(geoHash)) {
    throw std::invalid_argument("Not a valid geoHash: " + geoHash);
  }
}

std::int32_t GeoHash::hashCode() const {
  return stringHashCode(geoHash);
}

std::string GeoHash::toString() const {
  return "GeoHash{geoHash='" + geoHash + "'}";
}

}  // namespace glimora
