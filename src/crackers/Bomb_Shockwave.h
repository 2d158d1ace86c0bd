// The stand-alone shockwave bomb: the behaviour of Bomb_Firework (fire buttons light and reset
// it; the flash reports to nobody); only its object template, with the shockwave effect,
// differs. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Bomb_Shockwave : public crackers::StandaloneBomb<Bomb_Shockwave> {
 public:
  static constexpr const char* CLASS_NAME = "Bomb_Shockwave";
};

}  // namespace glimora
