// A stand-alone fire-tornado chakri that lights itself 1 s after it first runs, as
// ChakriFireTornado, and reports to nobody. Main thread only.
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

class Chakri_SpinWheel_FireTornado : public engine::Component, public crackers::WheelFields {
 public:
  engine::Handle<fx::Light> light;                   // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> fireworkFX_B;  // the tornado stage
  engine::Handle<fx::AudioSource> chakriFireTornadoAudio;  // played at once when lit

  engine::Routine lightStart();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
