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

CellBounds CellBounds::ofBits(std::uint64_t bits, int count) {
  // The bits alternate longitude and latitude halvings, longitude first (the highest bit): the
  // cell is the one numbered by each coordinate's bits on a grid of 2^(its bits) steps.
  const int lonBits = (count + 1) / 2, latBits = count / 2;
  const bool lonAtOdd = count % 2 == 0;  // the highest bit's place, count - 1, is odd
  const std::uint64_t lon = evenBits(lonAtOdd ? bits >> 1 : bits);
  const std::uint64_t lat = evenBits(lonAtOdd ? bits : bits >> 1);
  const double lonStep = 360.0 / static_cast<double>(std::uint64_t{1} << lonBits);
  const double latStep = 180.0 / static_cast<double>(std::uint64_t{1} << latBits);
  double lonLow = -180 + static_cast<double>(lon) * lonStep;
  double latLow = -90 + static_cast<double>(lat) * latStep;
  return CellBounds{latLow, latLow + latStep, lonLow, lonLow + lonStep};
}

std::optional<GeoCell> GeoCell::of(const std::string* text) {
  if (!text || text->size() < static_cast<std::size_t>(GeoHash::DEFAULT_PRECISION)) {
    return std::nullopt;
  }
  std::string_view hash(text->data(), static_cast<std::size_t>(GeoHash::DEFAULT_PRECISION));
  std::optional<std::uint64_t> all = Base32Utils::bitsOf(hash);
  if (!all) return std::nullopt;
  static_assert(BITS <= 64);
  CellBounds b = CellBounds::ofBits(*all, BITS);
  return GeoCell{GeoLocation((b.latLow + b.latHigh) / 2, (b.lonLow + b.lonHigh) / 2),
                 hash,
                 b.latLow,
                 b.latHigh,
                 b.lonLow,
                 b.lonHigh};
}

}  // namespace glimora
