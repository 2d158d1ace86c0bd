// The sparkling anar: one more sparkle system (`sparklesB`), stopped first as the fountain
// dies. Otherwise as Anar. Main thread only.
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

class AnarSparkles : public engine::Component, public ICrackers {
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
  int MatchLit = 0;                     // 1 while a show runs: start requests are ignored
  engine::RoutineHandle anarCoroutine;  // the running show

  // Starts the show (the cracker contract).
  void StartFireworks() override;
  // Does nothing while a show runs (MatchLit 1).
  void StartAnar();
  // The show; runs `action` at its very end if given.
  engine::Routine fireworkStart(std::function<void()> action);

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
