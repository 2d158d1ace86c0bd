/*
 * Solves for the end of a great-circle path, latitude first and then the longitude offset, which
 * depends on that latitude. Each intermediate is rounded back to float through the small wrappers,
 * so regrouping the arithmetic can change the result.
 */
#include "backend/geo/LocationUtils.h"

#include <cmath>

namespace glimora {
namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

// Single-precision trigonometry, each result the double one rounded to float.
float sinF(float x) {
  return static_cast<float>(std::sin(static_cast<double>(x)));
}
float cosF(float x) {
  return static_cast<float>(std::cos(static_cast<double>(x)));
}
float asinF(float x) {
  return static_cast<float>(std::asin(static_cast<double>(x)));
}
float atan2F(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

}  // namespace

LocationWapper LocationUtils::getPointByDistanceAndBearing(float lat, float lon,
                                                           float bearingInDegree,
                                                           float distanceInMeter) {
  float lat1 = lat * DEG_TO_RAD;
  float distanceInKm = distanceInMeter / 1000;
  // The division runs in double and is rounded once; 6372.8 m becomes 6.3728 km and then about
  // 0.001 radians.
  float angularDistance = static_cast<float>(static_cast<double>(distanceInKm) / 6372.8);
  float bearing = bearingInDegree * DEG_TO_RAD;
  float lat2 = asinF(sinF(lat1) * cosF(angularDistance) +
                     cosF(lat1) * sinF(angularDistance) * cosF(bearing));
  // atan2 keeps the sign and quadrant of the offset; from latitude 0 at bearing 90 it comes to
  // about the angular distance itself.
  float lonDelta = atan2F(sinF(bearing) * sinF(angularDistance) * cosF(lat1),
                          cosF(angularDistance) - sinF(lat1) * sinF(lat2));
  return LocationWapper(lat2 * RAD_TO_DEG, (lon * DEG_TO_RAD + lonDelta) * RAD_TO_DEG);
}

}  // namespace glimora
