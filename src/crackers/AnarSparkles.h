// The sparkling anar: one more sparkle system (`sparklesB`), stopped first as the fountain
// dies. Otherwise as Anar. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class AnarSparkles : public crackers::PlacedFountain<AnarSparkles>,
                     public crackers::FountainFields,
                     public crackers::FountainSparks {
 public:
  static constexpr const char* CLASS_NAME = "AnarSparkles";
  engine::Handle<fx::ParticleSystem> sparklesB;  // stopped first as the fountain dies
};

}  // namespace glimora
