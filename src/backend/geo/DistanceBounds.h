// Whether positions lie within a distance of a centre, settled for most positions by cheap
// bounds on the great-circle distance instead of GeoUtils::distance's trigonometry; the answer
// is always the one a comparison with GeoUtils::distance gives.
//
// A live geo query judges every entry its ranges deliver: most lie well outside its circle
// (east or west of it as often as north or south), many well inside.
//
// Threading: a value type.
#pragma once

#include "backend/geo/GeoLocation.h"

namespace glimora {

class DistanceBounds {
 public:
  DistanceBounds(const GeoLocation& center, double metres);

  // GeoUtils::distance(center, position) <= metres.
  bool within(const GeoLocation& position) const;

 private:
  GeoLocation center_;
  double metres_;
  bool bounded_;  // below a metre and beyond a radian everything is measured
  // cos of the centre's latitude; that times the least cos of any latitude near enough to be
  // within reach; the haversine of the distance, as an angle.
  double cosCenter_;
  double cosProduct_;
  double havLimit_;
};

}  // namespace glimora
