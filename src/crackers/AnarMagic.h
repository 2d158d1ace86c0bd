// The magic anar: its own set of systems (magic energy, sparks, electricity), and as it dies a
// closing burst (`endExplode`) goes off. Its weakening only puts the light out. Otherwise as
// Anar. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class AnarMagic : public crackers::PlacedFountain<AnarMagic>,
                  public crackers::FountainFields,
                  public crackers::MagicFountainFields {
 public:
  static constexpr const char* CLASS_NAME = "AnarMagic";
};

}  // namespace glimora
