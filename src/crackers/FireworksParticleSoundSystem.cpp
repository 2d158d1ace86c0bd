/*
 * Turns a rising particle count into launch sounds by comparing each frame's count with the stored
 * one.
 */
#include "crackers/FireworksParticleSoundSystem.h"

#include "crackers/ParticleSound.h"

namespace glimora::crackers {

void ParticleCountLaunchSound::onFirstRun() {
  _parentParticleSystem = ownParticleSystem(*this, className_);
}

void ParticleCountLaunchSound::onUpdate() {
  auto* ps = _parentParticleSystem.get();
  if (!ps) return;
  const std::int32_t count = ps->particleCount();
  if (count > _currentNumberOfParticles) {
    playLaunchSound(launchAudioSelection, rocketLaunchAudio_01, rocketLaunchAudio_02);
  }
  // Stored on a fall too: counts of 5, 3, 4 sound at the step from 3 to 4.
  _currentNumberOfParticles = count;
}

}  // namespace glimora::crackers
