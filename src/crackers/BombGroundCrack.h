// The ground-crack bomb: a Bomb whose explosion also slams the ground, plays the "Quake" speed
// of the shattering ground and its shatter animation, and sounds the slam. Same fuse, flash
// and end report as Bomb. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class BombGroundCrack : public crackers::PlacedBomb<BombGroundCrack>,
                        public crackers::GroundCrackFields {
 public:
  static constexpr const char* CLASS_NAME = "BombGroundCrack";
};

}  // namespace glimora
