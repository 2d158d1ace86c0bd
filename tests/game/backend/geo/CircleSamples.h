// Positions around a circle, for the tests of what lies within it: at random in a box about
// the circle, and along random bearings the last position within it and the first past it;
// and whether a position lies in geohash ranges.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoUtils.h"

namespace glimora::geotest {

// True when the hash of `at` lies in one of `ranges`.
inline bool inRanges(const std::set<GeoHashQuery>& ranges, const GeoLocation& at) {
  GeoHash hash(at);
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const GeoHashQuery& r) { return r.containsGeoHash(hash); });
}

inline GeoLocation clamped(double latitude, double longitude) {
  latitude = std::clamp(latitude, -90.0, 90.0);
  return GeoLocation(latitude, GeoUtils::wrapLongitude(longitude));
}

// Calls `visit` with `count` positions at random within `spread` degrees of latitude of
// `centre`, and four times as many degrees of longitude.
template <class Visit>
void atRandomAround(std::mt19937_64& rng, const GeoLocation& centre, double spread, int count,
                    Visit visit) {
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < count; ++i) {
    visit(clamped(centre.latitude + unit(rng) * spread, centre.longitude + unit(rng) * spread * 4));
  }
}

// Along `bearings` random bearings, within `spread` degrees of `centre`: calls `visit` with
// the last position within `metres` of it (as GeoUtils::distance measures), the first past
// it, and the nearest numbers beside both.
template <class Visit>
void alongTheEdge(std::mt19937_64& rng, const GeoLocation& centre, double metres, double spread,
                  int bearings, Visit visit) {
  std::uniform_real_distribution<double> turn(0, 2 * M_PI);
  for (int i = 0; i < bearings && metres > 0; ++i) {
    double angle = turn(rng);
    double dLat = std::sin(angle), dLon = std::cos(angle);
    double low = 0, high = spread;
    for (int step = 0; step < 200; ++step) {
      double mid = (low + high) / 2;
      GeoLocation p = clamped(centre.latitude + dLat * mid, centre.longitude + dLon * mid);
      (GeoUtils::distance(p, centre) <= metres ? low : high) = mid;
    }
    for (double t : {low, high, std::nextafter(low, 0.0), std::nextafter(high, 1e9)}) {
      visit(clamped(centre.latitude + dLat * t, centre.longitude + dLon * t));
    }
  }
}

}  // namespace glimora::geotest
