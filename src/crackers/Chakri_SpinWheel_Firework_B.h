// A stand-alone chakri with a second sparkle system, as ChakriB, that lights itself 1 s after
// it first runs and reports to nobody. Main thread only.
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

class Chakri_SpinWheel_Firework_B : public engine::Component,
                                    public crackers::WheelFields,
                                    public crackers::WheelSounds {
 public:
  engine::Handle<fx::Light> light;  // the glow: flickers while the wheel burns
  engine::Handle<fx::ParticleSystem>
      sparklesB;  // a second sparkle system, stopped after extra_Streaks

  engine::Routine lightStart();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
