#include "crackers/FireworkLongAudio.h"

#include "crackers/ParticleSound.h"

namespace glimora {

void FireworkLongAudio::onFirstRun() {
  fireworkExplodeAudio_01 = crackers::sceneSource(*this, "FireworkShortAudio_01");
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkLongAudio");
}

FireworkLongAudio::ParticleDelta FireworkLongAudio::GetParticleDelta(
    std::span<const fx::Particle> particles) {
  return crackers::particleDelta(particles, _trackedParticles);
}

void FireworkLongAudio::onUpdate() {
  auto* ps = _parentParticleSystem.get();
  if (!ps) return;
  ps->getParticles(live_);
  const ParticleDelta delta = GetParticleDelta(live_);
  for (std::size_t i = 0; i < delta.Added.size(); ++i) {
    if (!fireworkAudioPlaying) startRoutine("PlayFireworkAudio", PlayFireworkAudio());
  }
}

engine::Routine FireworkLongAudio::PlayFireworkAudio() {
  fireworkAudioPlaying = true;
  if (auto* source = fireworkExplodeAudio_01.get()) source->play();
  co_await engine::wait(LOCK_SECONDS);
  fireworkAudioPlaying = false;
}

}  // namespace glimora
