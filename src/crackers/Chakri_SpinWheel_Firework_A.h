// A stand-alone chakri that lights itself when it first runs: 1 s later the show of Chakri
// begins, and it ends with the burn, reporting to nobody. Main thread only.
#pragma once

#include "crackers/CrackerFields.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Chakri_SpinWheel_Firework_A : public engine::Component,
                                    public crackers::WheelFields,
                                    public crackers::WheelSounds {
 public:
  engine::Handle<fx::Light> light;  // the glow: flickers while the wheel burns

  engine::Routine lightStart();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
