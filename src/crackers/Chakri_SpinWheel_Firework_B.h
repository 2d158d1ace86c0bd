// A stand-alone chakri with a second sparkle system, as ChakriB, that lights itself 1 s after
// it first runs and reports to nobody. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Chakri_SpinWheel_Firework_B : public engine::Component {
 public:
  engine::Handle<fx::Light> light;                 // the glow: flickers while the wheel burns
  engine::Handle<engine::SceneObject> fireworkFX;  // the burning wheel; on starts its systems
  engine::Handle<engine::SceneObject> sideGlow;    // on while at full light
  int fireworkDuration = 0;                        // seconds at full light
  float baseIntensity = 0.0f;                      // climbs to about 1.01 and stays there
  bool fireworkLit = false;                        // drives the flicker
  // Stopped at the end of the burn, in this order, with sparklesB after extra_Streaks.
  engine::Handle<fx::ParticleSystem> sparkStreaksA, sparkStreaksB, spark_Balls_Continuous,
      spark_Balls_Pulse, extra_Streaks, smoke, spark_Balls_Explode;
  engine::Handle<fx::ParticleSystem> sparklesB;       // a second sparkle system
  engine::Handle<fx::AudioSource> chakriStartAudio;   // ignition
  engine::Handle<fx::AudioSource> chakriMiddleAudio;  // burning; loops if its source does
  engine::Handle<fx::AudioSource> chakriEndAudio;     // dying

  engine::Routine lightStart();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
