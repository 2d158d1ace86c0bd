// A stand-alone anar that lights itself 1 s after it first runs and plays the show of Anar up
// to the fountain's death, reporting to nobody. Main thread only.
#pragma once

#include "crackers/CrackerFields.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Anar_Firepot_Firework : public engine::Component,
                              public crackers::FountainFields,
                              public crackers::FountainSparks {
 public:
  engine::Routine fireworkStart();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
