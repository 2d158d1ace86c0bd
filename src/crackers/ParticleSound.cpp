/*
 * Turns births in a particle system into sounds. On each update BurstSound takes the delta from
 * ParticleFollower, which compares the live particles with those tracked so far, and births start
 * the derived class's routine while the lock is open. The free functions find the parts and play
 * the sources; an absent one gives an empty handle or silence.
 */
#include "crackers/ParticleSound.h"

#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace glimora::crackers {

engine::Handle<fx::ParticleSystem> ownParticleSystem(engine::Component& component,
                                                     std::string_view className) {
  if (auto* ps = component.getComponent<fx::ParticleSystem>()) {
    return ps->handleAs<fx::ParticleSystem>();
  }
  engine::Log::line(std::string(className) + " on '" + component.object().path() +
                    "': Missing ParticleSystem!");
  return {};
}

engine::Handle<fx::AudioSource> sceneSource(const engine::Component& component,
                                            std::string_view name) {
  engine::SceneObject* obj = component.scene().find(name);
  if (!obj) return {};
  auto* source = obj->getComponent<fx::AudioSource>();
  return source ? source->handleAs<fx::AudioSource>() : engine::Handle<fx::AudioSource>{};
}

void playBurst(const engine::Handle<fx::AudioSource>& source) {
  if (auto* s = source.get(); s && s->clip()) s->playOneShot(s->clip());
}

void playLaunchSound(std::int32_t selection, const engine::Handle<fx::AudioSource>& first,
                     const engine::Handle<fx::AudioSource>& second) {
  // Drawn even when `selection` overrides it, so every call advances the random sequence; a
  // `selection` of 2 leaves the pointer null and plays nothing.
  std::int32_t choice = engine::Random::range(0, 2);
  if (selection != 0) choice = selection;
  const engine::Handle<fx::AudioSource>* source = choice == 0   ? &first
                                                  : choice == 1 ? &second
                                                                : nullptr;
  if (source && *source) (*source)->play();
}

ParticleFollower::ParticleDelta ParticleFollower::GetParticleDelta(
    std::span<const fx::Particle> particles) {
  return particleDelta(particles, _trackedParticles);
}

ParticleFollower::ParticleDelta ParticleFollower::takeDelta() {
  auto* ps = _parentParticleSystem.get();
  // Returns before touching the tracked set, so a lost system doesn't report its particles as
  // removed.
  if (!ps) return {};
  ps->getParticles(live_);
  return GetParticleDelta(live_);
}

void BurstSound::onUpdate() {
  // The delta is taken before the lock is tested: particles born during a bang become tracked
  // then, and don't set off another once the lock opens.
  if (!takeDelta().Added.empty() && !fireworkAudioPlaying)
    startRoutine("PlayFireworkAudio", PlayFireworkAudio());
}

}  // namespace glimora::crackers
