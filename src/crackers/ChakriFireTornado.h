// The fire-tornado chakri: one sound played at once when lit (no ignition, burning or dying
// sounds), and 4 s after the ramp its tornado stage (`fireworkFX_B`) rises for the rest of the
// `fireworkDuration`. Otherwise as Chakri. Main thread only.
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

class ChakriFireTornado : public engine::Component, public ICrackers, public crackers::WheelFields {
 public:
  engine::Handle<fx::Light> lightComponent;          // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> fireworkFX_B;  // the tornado stage
  engine::Handle<fx::AudioSource> chakriFireTornadoAudio;  // played at once when lit
  engine::RoutineHandle chakriCoroutine;                   // the running show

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
