// The counting launch sound of the effigy scene's rockets: the same fields and frame work as
// FireworksParticleSoundSystem, a class of its own so the two kinds of template stay apart
// (a lookup of one never finds the other). Main thread only.
#pragma once

#include "crackers/FireworksParticleSoundSystem.h"

namespace glimora {

class FireworksParticleSoundSystemRavan : public crackers::ParticleCountLaunchSound {
 public:
  FireworksParticleSoundSystemRavan()
      : ParticleCountLaunchSound("FireworksParticleSoundSystemRavan") {}
};

}  // namespace glimora
