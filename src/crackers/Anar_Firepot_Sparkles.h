// A stand-alone sparkling anar, as AnarSparkles, that lights itself 1 s after it first runs
// and reports to nobody. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Anar_Firepot_Sparkles : public engine::Component {
 public:
  engine::Handle<fx::Light> light;                 // part of the template; the show leaves it alone
  engine::Handle<engine::SceneObject> fireworkFX;  // the fountain; on starts its systems
  engine::Handle<engine::SceneObject> fireworkLight;  // on while at full strength
  int fireworkDuration = 0;                           // seconds at full strength
  // Stopped as the fountain dies, sparklesB first; centreSparks already as it weakens.
  engine::Handle<fx::ParticleSystem> sparkStreaks, smoke, sparkles, centreSparks;
  engine::Handle<fx::ParticleSystem> sparklesB;
  engine::Handle<fx::AudioSource> anarStartAudio;   // ignition
  engine::Handle<fx::AudioSource> anarMiddleAudio;  // the fountain; loops if its source does
  engine::Handle<fx::AudioSource> anarEndAudio;     // dying

  engine::Routine fireworkStart();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
