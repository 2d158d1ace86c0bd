// A stand-alone magic anar, as AnarMagic, that lights itself 1 s after it first runs and
// reports to nobody. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Anar_Firepot_Magic : public engine::Component {
 public:
  engine::Handle<fx::Light> light;                 // part of the template; the show leaves it alone
  engine::Handle<engine::SceneObject> fireworkFX;  // the fountain; on starts its systems
  engine::Handle<engine::SceneObject> fireworkLight;  // on while at full strength
  engine::Handle<engine::SceneObject> endExplode;     // the closing burst
  int fireworkDuration = 0;                           // seconds at full strength
  // Stopped as the fountain dies, in this order.
  engine::Handle<fx::ParticleSystem> magicEnergy, smoke, sparksA, sparksB, sparkles, sparklesB,
      electricity;
  engine::Handle<fx::AudioSource> anarStartAudio;   // ignition
  engine::Handle<fx::AudioSource> anarMiddleAudio;  // the fountain; loops if its source does
  engine::Handle<fx::AudioSource> anarEndAudio;     // dying

  engine::Routine fireworkStart();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
