/*
 * Measures distances on a sphere but converts metres to degrees with separate earth constants, so
 * the results are not exact inverses of each other. The functions share no state, and angles are
 * in degrees at every public boundary except the result of toRadians.
 */
#include "backend/geo/GeoUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "backend/geo/Constants.h"

namespace glimora {

double GeoUtils::toRadians(double angle) {
  return angle * std::numbers::pi / 180;
}

double GeoUtils::distance(const GeoLocation& location1, const GeoLocation& location2) {
  return distance(location1.latitude, location1.longitude, location2.latitude, location2.longitude);
}

double GeoUtils::distance(double lat1, double long1, double lat2, double long2) {
  double latDelta = toRadians(lat1 - lat2);
  double lonDelta = toRadians(long1 - long2);
  double a = (std::sin(latDelta / 2) * std::sin(latDelta / 2)) +
             (std::cos(toRadians(lat1)) * std::cos(toRadians(lat2)) * std::sin(lonDelta / 2) *
              std::sin(lonDelta / 2));
  return SPHERE_RADIUS * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

double GeoUtils::distanceToLatitudeDegrees(double distance) {
  return distance / Constants::METERS_PER_DEGREE_LATITUDE;
}

double GeoUtils::distanceToLongitudeDegrees(double distance, double latitude) {
  double radians = toRadians(latitude);
  double numerator = std::cos(radians) * Constants::EARTH_EQ_RADIUS * std::numbers::pi / 180;
  double denominator =
      1 / std::sqrt(1 - Constants::EARTH_E2 * std::sin(radians) * std::sin(radians));
  double metresPerDegree = numerator * denominator;
  // Near a pole the cosine shrinks towards zero and the division below would blow up; a zero
  // distance still spans zero degrees.
  if (metresPerDegree < Constants::EPSILON) {
    return distance > 0 ? 360 : distance;
  }
  double degrees = distance / metresPerDegree;
  // std::min(360.0, NaN) would return 360, so NaN is passed through explicitly.
  return std::isnan(degrees) ? degrees : std::min(360.0, degrees);
}

double GeoUtils::wrapLongitude(double longitude) {
  if (longitude >= -180 && longitude <= 180) return longitude;
  double adjusted = longitude + 180;
  // fmod keeps the sign of its dividend, hence one branch per side: 190 gives 370, then 10, then
  // -170, while -190 gives 180 - 10 = 170.
  if (adjusted > 0) return std::fmod(adjusted, 360.0) - 180;
  return 180 - std::fmod(-adjusted, 360.0);
}

}  // namespace glimora
