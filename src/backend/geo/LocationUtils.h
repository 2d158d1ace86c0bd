// Where a flight ends: the point reached from a start position along a bearing, used to place
// a shared rocket where it comes down.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include "backend/geo/LocationWapper.h"

namespace glimora {

class LocationUtils {
 public:
  LocationUtils() = delete;

  // The destination on a sphere of radius 6372.8 km, computed in single precision so that
  // every device places the same rocket at the same point. `bearingInDegree` is clockwise from
  // north. The longitude is not wrapped: a flight across the antimeridian gives a value past
  // +-180, which the placement layer accepts.
  static LocationWapper getPointByDistanceAndBearing(float lat, float lon, float bearingInDegree,
                                                     float distanceInMeter);
};

}  // namespace glimora
