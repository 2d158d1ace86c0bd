// What a live geo query remembers about one key it has seen in its ranges: where the key was
// and whether that was within the query's circle, so that the next report of the key can be
// told apart as an entry, a move or an exit.
//
// Threading: a value type.
#pragma once

#include <utility>

#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class LocationInfo {
 public:
  LocationInfo(GeoLocation location, bool inGeoQuery)
      : location(std::move(location)), inGeoQuery(inGeoQuery), geoHash(this->location) {}
  // With the hash of `location` already known.
  LocationInfo(GeoLocation location, bool inGeoQuery, GeoHash geoHash)
      : location(std::move(location)), inGeoQuery(inGeoQuery), geoHash(std::move(geoHash)) {}

  GeoLocation location;
  // Within the radius when recorded.
  bool inGeoQuery;
  // The hash of `location` at GeoHash::DEFAULT_PRECISION: which ranges still cover the key.
  GeoHash geoHash;
};

}  // namespace glimora
