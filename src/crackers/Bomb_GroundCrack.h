// The stand-alone ground-crack bomb: driven by the fire buttons as Bomb_Firework is, and its
// explosion also slams, quakes and shatters the ground as BombGroundCrack's does. Reports to
// nobody. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Bomb_GroundCrack : public crackers::StandaloneBomb<Bomb_GroundCrack>,
                         public crackers::GroundCrackFields {
 public:
  static constexpr const char* CLASS_NAME = "Bomb_GroundCrack";
};

}  // namespace glimora
