#include "crackers/FireworkLaunchAudio.h"

#include "crackers/ParticleSound.h"

namespace glimora {

void FireworkLaunchAudio::onCreated() {
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkLaunchAudio");
}

FireworkLaunchAudio::ParticleDelta FireworkLaunchAudio::GetParticleDelta(
    std::span<const fx::Particle> particles) {
  return crackers::particleDelta(particles, _trackedParticles);
}

void FireworkLaunchAudio::onUpdate() {
  auto* ps = _parentParticleSystem.get();
  if (!ps) return;
  ps->getParticles(live_);
  const ParticleDelta delta = GetParticleDelta(live_);
  for (std::size_t i = 0; i < delta.Added.size(); ++i)
    crackers::playLaunchSound(launchAudioSelection, rocketLaunchAudio_01, rocketLaunchAudio_02);
}

}  // namespace glimora
