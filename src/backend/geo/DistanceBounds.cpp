#include "backend/geo/DistanceBounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "backend/geo/GeoUtils.h"

namespace glimora {
namespace {

constexpr double RADIUS = GeoUtils::SPHERE_RADIUS;
constexpr double RADIANS_PER_DEGREE = std::numbers::pi / 180;
constexpr double METRES_PER_DEGREE = RADIUS * RADIANS_PER_DEGREE;
// The bounds settle only positions this far (relatively) from the limit, far more than the
// rounding of either computation; the others are measured.
constexpr double SLACK = 1e-9;

}  // namespace

DistanceBounds::DistanceBounds(const GeoLocation& center, double metres)
    : center_(center), metres_(metres), bounded_(metres >= 1 && metres <= RADIUS) {
  cosCenter_ = std::cos(center.latitude * RADIANS_PER_DEGREE);
  // Twice the reach: room for the slack of the latitude test below.
  double farthest = std::min(90.0, std::fabs(center.latitude) + 2 * metres / METRES_PER_DEGREE);
  cosProduct_ = cosCenter_ * std::max(0.0, std::cos(farthest * RADIANS_PER_DEGREE));
  double half = metres / RADIUS / 2;
  havLimit_ = std::sin(half) * std::sin(half);
}

bool DistanceBounds::within(const GeoLocation& position) const {
  if (bounded_) {
    const double latitudeMetres =
        std::fabs(position.latitude - center_.latitude) * METRES_PER_DEGREE;
    // No position is nearer than its difference in latitude (along its meridian).
    if (latitudeMetres > metres_ * (1 + SLACK)) return false;
    // Not wrapped at the antimeridian: the difference is then only too large, which keeps the
    // upper bound an upper bound; the lower bound is not used there.
    const double longitudeDegrees = std::fabs(position.longitude - center_.longitude);
    // Along the centre's parallel (no shorter than the great circle), then the meridian.
    double upper = cosCenter_ * longitudeDegrees * METRES_PER_DEGREE + latitudeMetres;
    if (upper < metres_ * (1 - SLACK)) return true;
    // The haversine of the distance is at least cos(lat1) cos(lat2) sin^2(half the longitude
    // difference), and the position's latitude is near the centre's (the first test), so its
    // cos is at least the one in cosProduct_. x - x^3/6 is at most sin x for x >= 0.
    if (longitudeDegrees <= 180) {
      double half = longitudeDegrees * RADIANS_PER_DEGREE / 2;
      double sinBelow = half - half * half * half / 6;
      if (cosProduct_ * sinBelow * sinBelow > havLimit_ * (1 + SLACK)) return false;
    }
  }
  return GeoUtils::distance(position, center_) <= metres_;
}

}  // namespace glimora
