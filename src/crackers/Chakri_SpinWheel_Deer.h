// A stand-alone deer chakri with three deer figures: lit at once when it first runs (no first
// wait), deerA appears 3 s after the ramp, and the wheel burns a fixed 13 s more; all three
// deer go with the light. Reports to nobody. Main thread only.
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

class Chakri_SpinWheel_Deer : public engine::Component,
                              public crackers::WheelFields,
                              public crackers::WheelSounds {
 public:
  engine::Handle<fx::Light> light;            // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> deerA;  // a deer figure, shown turned after 3 s
  engine::Handle<engine::SceneObject> deerB, deerC;

  engine::Routine lightStart();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
