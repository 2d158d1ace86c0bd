// The deer chakri: 3 s after its glow has ramped up, a deer figure appears turned by a random
// 1 to 359 degrees, then the wheel burns `fireworkDuration` seconds more; the deer goes with
// the light. Otherwise as Chakri. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class ChakriDeer : public engine::Component,
                   public ICrackers,
                   public crackers::WheelFields,
                   public crackers::WheelSounds {
 public:
  engine::Handle<fx::Light> lightComponent;   // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> deerA;  // a deer figure, shown turned after 3 s
  engine::RoutineHandle chakriCoroutine;      // the running show

  // Starts the show (the cracker contract).
  void StartFireworks() override;
  // Stops a running show where it stands and starts a new one from its first step.
  void StartChakri();
  // The show; runs `action` at its very end if given.
  engine::Routine LightStart(std::function<void()> action);

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
