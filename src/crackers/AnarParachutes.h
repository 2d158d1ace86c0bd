// The parachute anar: lit, its effect and its sound object come on (restarted from their
// beginning when lit again), play `fireworkDuration` seconds and go off, and it reports its end
// to the firework manager. No scheduled sounds, no start delay, no dying phase. The sound is
// the audio source on `anarAudio`, which plays when the object is switched on. Main thread
// only.
#pragma once

#include <functional>

#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

class AnarParachutes : public engine::Component, public ICrackers {
 public:
  engine::Handle<engine::SceneObject> fireworkFX;  // the parachute rockets; on starts them
  engine::Handle<engine::SceneObject> anarAudio;   // carries the sound, played when on
  int fireworkDuration = 0;                        // seconds
  int MatchLit = 0;                     // 1 while a show runs: start requests are ignored
  engine::RoutineHandle anarCoroutine;  // the running show

  void StartFireworks() override;
  void StartAnar();
  engine::Routine fireworkStart(std::function<void()> action);

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
