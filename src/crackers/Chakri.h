// The chakri, the spinning ground wheel. Lit, it waits a frame, starts its ignition sound
// 0.1 s later on the audio clock with the burning sound right behind it, lights the wheel,
// ramps its glow up over 101 frames, burns `fireworkDuration` seconds at full light, then stops
// its sparks, plays the dying sound, puts the light out and, 0.1 s later, reports its end to
// the firework manager.
//
// The spin, sparks and smoke are the effect objects' own particle systems and animations; the
// behaviour never turns the wheel. The flicker runs in onUpdate; the show is a timed routine
// owned by this component. Main thread only.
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

class Chakri : public engine::Component,
               public ICrackers,
               public crackers::WheelFields,
               public crackers::WheelSounds {
 public:
  engine::Handle<fx::Light> lightComponent;  // the glow: flickers while the wheel burns
  engine::RoutineHandle chakriCoroutine;     // the running show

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
