// The chakri with a second sparkle system (`sparklesB`), stopped with the others at the end of
// the burn. Otherwise as Chakri. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class ChakriB : public crackers::PlacedWheel<ChakriB>, public crackers::WheelSounds {
 public:
  static constexpr const char* CLASS_NAME = "ChakriB";
  // A second sparkle system, stopped after extra_Streaks.
  engine::Handle<fx::ParticleSystem> sparklesB;
};

}  // namespace glimora
