// A stand-alone bomb for scenes without the firework manager: the primary fire button
// ("Fire1") lights it, the secondary ("Fire2") resets it. Fuse and flash as Bomb; the flash
// reports to nobody, and a reset leaves the explosion effect on. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Bomb_Firework : public crackers::StandaloneBomb<Bomb_Firework> {
 public:
  static constexpr const char* CLASS_NAME = "Bomb_Firework";
};

}  // namespace glimora
