// The magic anar: its own set of systems (magic energy, sparks, electricity), and as it dies a
// closing burst (`endExplode`) goes off. Its weakening only puts the light out. Otherwise as
// Anar. Main thread only.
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

class AnarMagic : public engine::Component,
                  public ICrackers,
                  public crackers::FountainFields,
                  public crackers::MagicFountainFields {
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
