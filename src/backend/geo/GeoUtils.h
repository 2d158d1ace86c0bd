// Great-circle distance and the conversions between metres and degrees that the geohash range
// planning needs.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include "backend/geo/Constants.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class GeoUtils {
 public:
  GeoUtils() = delete;

  // The sphere `distance` measures on: the mean of the equatorial and polar radii, in metres.
  static constexpr double SPHERE_RADIUS =
      (Constants::EARTH_EQ_RADIUS + Constants::EARTH_POLAR_RADIUS) / 2;

  static double toRadians(double angle);

  // Haversine distance in metres on a sphere of the earth's mean radius. Arguments in degrees;
  // the four-number form does not check its coordinates.
  static double distance(const GeoLocation& location1, const GeoLocation& location2);
  static double distance(double lat1, double long1, double lat2, double long2);

  // Degrees of latitude spanned by `distance` metres.
  static double distanceToLatitudeDegrees(double distance);

  // Degrees of longitude spanned by `distance` metres along the parallel at `latitude`, on the
  // earth ellipsoid, capped at 360. At a pole any positive distance spans 360.
  static double distanceToLongitudeDegrees(double distance, double latitude);

  // `longitude` brought into [-180, 180]; values already in range are returned unchanged.
  static double wrapLongitude(double longitude);
};

}  // namespace glimora
