// A stand-alone sky lantern that floats by physics: when it first runs the scene's gravity is
// turned to a gentle lift of `lanternFloatSpeed` upwards and its body's spin is capped at
// `lanternFloatTopSpeed`; each frame `lanternFloatSpeed` then records the body's current speed.
// It changes the gravity of the whole scene, so it belongs in a scene of its own.
// Per-frame work is onUpdate. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

class Sky_Lantern : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> lanternRigidBody;  // with the physics body
  float lanternFloatSpeed = 0.04f;
  float lanternFloatTopSpeed = 0.3f;

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
