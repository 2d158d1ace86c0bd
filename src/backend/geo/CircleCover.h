// The ranges of stored geohashes a live geo query reads for its circle.
//
// GeoHashQuery::queriesAtLocation covers a circle with up to nine cells at least its radius
// across, several times its area: most of the entries those ranges hold lie outside it.
// The cover keeps that plan's cells but splits each into sixteen (four more bits of hash) and
// keeps only the parts that can hold a position within the circle, so a query reads a few
// more, shorter ranges and far fewer entries. Every position within the circle (as
// GeoUtils::distance measures it) that the plan holds lies in a kept part.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <set>

#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class CircleCover {
 public:
  CircleCover() = delete;

  // Bits added to the plan's cells; each cell is split into 2^FINER_BITS parts.
  static constexpr int FINER_BITS = 4;

  // The ranges covering every position within `metres` of `center`, ordered like
  // queriesAtLocation's and inside its ranges. A plan whose cells are as fine as the stored
  // hashes' (a radius of about a metre or less) is returned as it is; finer plans are cut to them.
  // Throws what queriesAtLocation throws for a radius it refuses.
  static std::set<GeoHashQuery> ranges(const GeoLocation& center, double metres);
};

}  // namespace glimora
