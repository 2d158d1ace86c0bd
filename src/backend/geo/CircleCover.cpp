#include "backend/geo/CircleCover.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "backend/geo/Base32Utils.h"
#include "backend/geo/GeoCell.h"
#include "backend/geo/GeoUtils.h"

namespace glimora {
namespace {

// A plan's ranges hold at most nine of its cells; anything wider is left whole.
constexpr std::uint64_t MAX_PARTS = 9u << CircleCover::FINER_BITS;
// Room for rounding in the distance bound (it is exact to far less).
constexpr double SLACK_METRES = 1.0;

// The angle between two longitudes, in degrees, 0 to 180.
double longitudeGap(double a, double b) {
  double gap = std::fmod(std::fabs(a - b), 360.0);
  return gap > 180 ? 360 - gap : gap;
}

// The cell number at `bits` bits where a range's bound `text` lies: the first cell at or past
// it. A bound ending in "~" lies past every cell that starts with the characters before it.
std::optional<std::uint64_t> cellAt(std::string_view text, int bits) {
  bool pastPrefix = !text.empty() && text.back() == '~';
  if (pastPrefix) text.remove_suffix(1);
  int textBits = static_cast<int>(text.size()) * Base32Utils::BITS_PER_BASE32_CHAR;
  if (textBits > bits) return std::nullopt;
  std::optional<std::uint64_t> value = Base32Utils::bitsOf(text);
  if (!value) return std::nullopt;
  return (*value + (pastPrefix ? 1 : 0)) << (bits - textBits);
}

// The bound where cell `cell` at `bits` bits starts: its hash, the unused bits of the last
// character zero; "~" past the last cell.
std::string boundAt(std::uint64_t cell, int bits) {
  if (cell >> bits) return "~";
  int chars = (bits + Base32Utils::BITS_PER_BASE32_CHAR - 1) / Base32Utils::BITS_PER_BASE32_CHAR;
  std::uint64_t value = cell << (chars * Base32Utils::BITS_PER_BASE32_CHAR - bits);
  std::string text(static_cast<std::size_t>(chars), '0');
  for (int i = chars - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = Base32Utils::BASE32_CHARS[value & 31];
    value >>= Base32Utils::BITS_PER_BASE32_CHAR;
  }
  return text;
}

// Whether a cell may hold a position within `metres` of `center`: false only when none lies
// within it as GeoUtils::distance measures. Every position in the cell is at least as far
// from the centre in latitude and in longitude as the cell's nearest edges, at a latitude
// whose cosine is at least the least at the cell's edges; the haversine of the distance grows
// with each, so these give a lower bound on it, compared with the haversine of the radius.
class Circle {
 public:
  Circle(const GeoLocation& center, double metres)
      : center_(center), cosCenter_(std::max(0.0, std::cos(GeoUtils::toRadians(center.latitude)))) {
    // As GeoUtils::distance turns a haversine into metres.
    double angle = (metres + SLACK_METRES) / GeoUtils::SPHERE_RADIUS;
    double sinHalf = std::sin(std::min(angle, std::numbers::pi) / 2);
    havLimit_ = angle >= std::numbers::pi ? INFINITY : sinHalf * sinHalf;
  }

  bool mayHold(const CellBounds& cell) const {
    double latGap = center_.latitude < cell.latLow    ? cell.latLow - center_.latitude
                    : center_.latitude > cell.latHigh ? center_.latitude - cell.latHigh
                                                      : 0;
    bool lonInside = center_.longitude >= cell.lonLow && center_.longitude <= cell.lonHigh;
    double lonGap = lonInside ? 0
                              : std::min(longitudeGap(center_.longitude, cell.lonLow),
                                         longitudeGap(center_.longitude, cell.lonHigh));
    double leastCos = std::max(
        0.0,
        std::cos(GeoUtils::toRadians(std::max(std::fabs(cell.latLow), std::fabs(cell.latHigh)))));
    double sinLat = std::sin(GeoUtils::toRadians(latGap) / 2);
    double sinLon = std::sin(GeoUtils::toRadians(lonGap) / 2);
    return sinLat * sinLat + cosCenter_ * leastCos * sinLon * sinLon <= havLimit_;
  }

 private:
  GeoLocation center_;
  double cosCenter_;
  double havLimit_;  // the haversine of the radius and the slack; infinite past half the earth
};

// Adds the parts of `range` that may hold a position of the circle, each run of neighbouring
// parts as one range; the range itself when it does not split into parts of `bits` bits.
void addParts(const GeoHashQuery& range, int bits, const Circle& circle,
              std::set<GeoHashQuery>& out) {
  std::optional<std::uint64_t> first = cellAt(range.getStartValue(), bits);
  std::optional<std::uint64_t> last = cellAt(range.getEndValue(), bits);
  if (!first || !last || *last <= *first || *last - *first > MAX_PARTS) {
    out.insert(range);
    return;
  }
  // A run that starts or ends where the range does keeps the range's own bound.
  auto bound = [&](std::uint64_t cell) {
    return cell == *first  ? range.getStartValue()
           : cell == *last ? range.getEndValue()
                           : boundAt(cell, bits);
  };
  std::optional<std::uint64_t> runStart;
  for (std::uint64_t cell = *first; cell <= *last; ++cell) {
    bool keep = cell < *last && circle.mayHold(CellBounds::ofBits(cell, bits));
    if (keep && !runStart) runStart = cell;
    if (!keep && runStart) {
      out.emplace(bound(*runStart), bound(cell));
      runStart.reset();
    }
  }
}

}  // namespace

std::set<GeoHashQuery> CircleCover::ranges(const GeoLocation& center, double metres) {
  std::set<GeoHashQuery> plan = GeoHashQuery::queriesAtLocation(center, metres);
  // The plan's cells have this many bits (as queriesAtLocation finds them); its bounds, whole
  // characters, at most four more. No part is finer than the stored hashes' cells: a finer
  // bound would sort after the hashes of its own cell.
  int planBits = std::max(1, GeoHashQuery::Utils::bitsForBoundingBox(center, metres));
  int bits = std::min(planBits + FINER_BITS, GeoCell::BITS);
  if (bits <= planBits) return plan;
  Circle circle(center, metres);
  std::set<GeoHashQuery> out;
  for (const GeoHashQuery& range : plan)
    addParts(range, bits, circle, out);
  return out;
}

}  // namespace glimora
