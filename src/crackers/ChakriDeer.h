// The deer chakri: 3 s after its glow has ramped up, a deer figure appears turned by a random
// 1 to 359 degrees, then the wheel burns `fireworkDuration` seconds more; the deer goes with
// the light. Otherwise as Chakri. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class ChakriDeer : public crackers::PlacedWheel<ChakriDeer>, public crackers::WheelSounds {
 public:
  static constexpr const char* CLASS_NAME = "ChakriDeer";
  engine::Handle<engine::SceneObject> deerA;  // a deer figure, shown turned after 3 s
};

}  // namespace glimora
