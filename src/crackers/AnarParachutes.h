// The parachute anar: lit, its effect and its sound object come on (restarted from their
// beginning when lit again), play `fireworkDuration` seconds and go off, and it reports its end
// to the firework manager. No scheduled sounds, no start delay, no dying phase. The sound is
// the audio source on `anarAudio`, which plays when the object is switched on. Main thread
// only.
#pragma once

#include <functional>

#include "crackers/PlacedCrackers.h"

namespace glimora {

class AnarParachutes : public crackers::PlacedFountain<AnarParachutes> {
 public:
  static constexpr const char* CLASS_NAME = "AnarParachutes";
  engine::Handle<engine::SceneObject> fireworkFX;  // the parachute rockets; on starts them
  engine::Handle<engine::SceneObject> anarAudio;   // carries the sound, played when on
  int fireworkDuration = 0;                        // seconds

  // Its own show: the effect and the sound object on for `fireworkDuration`, then off.
  engine::Routine fireworkStart(std::function<void()> action);

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
