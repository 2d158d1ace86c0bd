/*
 * Plays a launch sound for each particle born since the last look.
 */
#include "crackers/FireworkLaunchAudio.h"

#include "crackers/ParticleSound.h"

namespace glimora {

void FireworkLaunchAudio::onCreated() {
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkLaunchAudio");
}

void FireworkLaunchAudio::onUpdate() {
  const ParticleDelta delta = takeDelta();
  // Three births in one frame make three calls, each choosing its source anew.
  for (std::size_t i = 0; i < delta.Added.size(); ++i)
    crackers::playLaunchSound(launchAudioSelection, rocketLaunchAudio_01, rocketLaunchAudio_02);
}

}  // namespace glimora
