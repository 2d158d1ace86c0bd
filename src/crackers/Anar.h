// The anar, the ground fountain. Lit, it waits a frame, starts its ignition sound 0.1 s later
// on the audio clock with the fountain sound right behind it, erupts 0.3 s after that, plays
// `fireworkDuration` seconds at full strength, weakens for 1.5 s, dies with its end sound and,
// 1 s later, reports its end to the firework manager: F + 2.8 s and one frame after the light.
// A start request during a show is ignored. The show is a timed routine owned by this
// component. Main thread only.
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

class Anar : public engine::Component,
             public ICrackers,
             public crackers::FountainFields,
             public crackers::FountainSparks {
 public:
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
