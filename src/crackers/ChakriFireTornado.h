// The fire-tornado chakri: one sound played at once when lit (no ignition, burning or dying
// sounds), and 4 s after the ramp its tornado stage (`fireworkFX_B`) rises for the rest of the
// `fireworkDuration`. Otherwise as Chakri. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class ChakriFireTornado : public crackers::PlacedWheel<ChakriFireTornado> {
 public:
  static constexpr const char* CLASS_NAME = "ChakriFireTornado";
  engine::Handle<engine::SceneObject> fireworkFX_B;        // the tornado stage
  engine::Handle<fx::AudioSource> chakriFireTornadoAudio;  // played at once when lit
};

}  // namespace glimora
