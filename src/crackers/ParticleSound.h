// Pieces shared by the sound components that follow particle systems: finding the particle
// system they listen to, the one-bang-per-burst trigger, and the launch sound picked from two
// sources. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora::crackers {

// The particle system on `component`'s own object. Without one it logs
// "<className> on '<object path>': Missing ParticleSystem!" and gives an empty handle, so the
// caller looks only once and stays silent from then on.
engine::Handle<fx::ParticleSystem> ownParticleSystem(engine::Component& component,
                                                     std::string_view className);

// The sound source of the active scene object called `name`, or an empty handle when there is
// no such object or it carries no source.
engine::Handle<fx::AudioSource> sceneSource(const engine::Component& component,
                                            std::string_view name);

// Starts a launch sound: `selection` 0 draws 0 or 1 at random, any other value is used as it
// is; 0 restarts `first`, 1 restarts `second`, any other value plays nothing.
void playLaunchSound(std::int32_t selection, const engine::Handle<fx::AudioSource>& first,
                     const engine::Handle<fx::AudioSource>& second);

// The per-frame step of a burst sound (`A` has `_parentParticleSystem`, `GetParticleDelta`,
// `fireworkAudioPlaying` and the routine `PlayFireworkAudio`): when particles were born on the
// system since the last frame and the lock is open, the sound routine starts. The routine closes
// the lock in its first step, so a burst of any size is one bang. `scratch` keeps its capacity
// from frame to frame.
template <class A>
void playOnBirths(A& a, std::vector<fx::Particle>& scratch) {
  auto* ps = a._parentParticleSystem.get();
  if (!ps) return;
  ps->getParticles(scratch);
  const auto delta = a.GetParticleDelta(scratch);
  if (!delta.Added.empty() && !a.fireworkAudioPlaying)
    a.startRoutine("PlayFireworkAudio", a.PlayFireworkAudio());
}

}  // namespace glimora::crackers
