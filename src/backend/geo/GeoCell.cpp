#include "backend/geo/GeoCell.h"

#include <cstdint>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoHash.h"

namespace glimora {
namespace {

// The bits at even places of `x` (0, 2, 4, ...), packed.
constexpr std::uint64_t evenBits(std::uint64_t x) {
  x &= 0x5555555555555555u;
  x = (x | x >> 1) & 0x3333333333333333u;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Fu;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
  return (x | x >> 16) & 0x00000000FFFFFFFFu;
}

}  // namespace

std::optional<GeoCell> GeoCell::of(const std::string* text) {
  if (!text || text->size() < static_cast<std::size_t>(GeoHash::DEFAULT_PRECISION)) {
    return std::nullopt;
  }
  std::string_view hash(text->data(), static_cast<std::size_t>(GeoHash::DEFAULT_PRECISION));
  std::optional<std::uint64_t> all = Base32Utils::bitsOf(hash);
  if (!all) return std::nullopt;
  // The hash's bits alternate longitude and latitude halvings, longitude first (the highest
  // bit, at an odd place: the count of bits is even): the cell is the one numbered by each
  // coordinate's bits on a grid of 2^(bits) steps. Every step and end is a dyadic fraction of
  // the range, so this is exactly the cell the halvings find.
  constexpr int BITS = GeoHash::DEFAULT_PRECISION * Base32Utils::BITS_PER_BASE32_CHAR;
  static_assert(BITS % 2 == 0);
  const std::uint64_t lon = evenBits(*all >> 1), lat = evenBits(*all);
  constexpr double LON_STEP = 360.0 / static_cast<double>(std::uint64_t{1} << (BITS / 2));
  constexpr double LAT_STEP = 180.0 / static_cast<double>(std::uint64_t{1} << (BITS / 2));
  double lonLow = -180 + static_cast<double>(lon) * LON_STEP, lonHigh = lonLow + LON_STEP;
  double latLow = -90 + static_cast<double>(lat) * LAT_STEP, latHigh = latLow + LAT_STEP;
  return GeoCell{GeoLocation((latLow + latHigh) / 2, (lonLow + lonHigh) / 2),
                 hash,
                 latLow,
                 latHigh,
                 lonLow,
                 lonHigh};
}

}  // namespace glimora
