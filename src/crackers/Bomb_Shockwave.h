// The stand-alone shockwave bomb: the behaviour of Bomb_Firework (fire buttons light and reset
// it; the flash reports to nobody); only its object template, with the shockwave effect,
// differs. Main thread only.
#pragma once

#include "crackers/Bomb_Firework.h"

namespace glimora {

class Bomb_Shockwave : public Bomb_Firework {
 public:
  Bomb_Shockwave() : Bomb_Firework("Bomb_Shockwave") {}
};

}  // namespace glimora
