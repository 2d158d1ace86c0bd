// A stand-alone sparkling anar, as AnarSparkles, that lights itself 1 s after it first runs
// and reports to nobody. Main thread only.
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

class Anar_Firepot_Sparkles : public engine::Component,
                              public crackers::FountainFields,
                              public crackers::FountainSparks {
 public:
  engine::Handle<fx::ParticleSystem> sparklesB;  // stopped first as the fountain dies

  engine::Routine fireworkStart();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
