// The deer chakri: 3 s after its glow has ramped up, a deer figure appears turned by a random
// 1 to 359 degrees, then the wheel burns `fireworkDuration` seconds more; the deer goes with
// the light. Otherwise as Chakri. Main thread only.
#pragma once

#include <functional>

#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class ChakriDeer : public engine::Component, public ICrackers {
 public:
  engine::Handle<fx::Light> lightComponent;        // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> fireworkFX;  // the burning wheel; on starts its systems
  engine::Handle<engine::SceneObject> sideGlow;    // on while at full light
  int fireworkDuration = 0;                        // seconds at full light
  float baseIntensity = 0.0f;                      // climbs to about 1.01 and stays there
  bool fireworkLit = false;                        // drives the flicker
  // Stopped at the end of the burn, in this order.
  engine::Handle<fx::ParticleSystem> sparkStreaksA, sparkStreaksB, spark_Balls_Continuous,
      spark_Balls_Pulse, extra_Streaks, smoke, spark_Balls_Explode;
  engine::Handle<fx::AudioSource> chakriStartAudio;   // ignition
  engine::Handle<fx::AudioSource> chakriMiddleAudio;  // burning; loops if its source does
  engine::Handle<fx::AudioSource> chakriEndAudio;     // dying
  engine::Handle<engine::SceneObject> deerA;          // a deer figure, shown turned after 3 s
  engine::RoutineHandle chakriCoroutine;              // the running show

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
