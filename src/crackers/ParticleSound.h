// Pieces shared by the sound components that follow particle systems: finding the particle
// system they listen to, the births and deaths on it, the one-bang-per-burst trigger, and the
// launch sound picked from two sources. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crackers/ParticleDelta.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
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

// Plays `source`'s clip as one more overlapping voice: a burst never cuts off the tail of the
// one before it on the same source.
void playBurst(const engine::Handle<fx::AudioSource>& source);

// Starts a launch sound: `selection` 0 draws 0 or 1 at random, any other value is used as it
// is; 0 restarts `first`, 1 restarts `second`, any other value plays nothing.
void playLaunchSound(std::int32_t selection, const engine::Handle<fx::AudioSource>& first,
                     const engine::Handle<fx::AudioSource>& second);

// A component that follows the particles of the particle system on its own object: which are
// born and which die from frame to frame. It reads the system as the previous frame's
// simulation left it.
class ParticleFollower : public engine::Component {
 public:
  using ParticleDelta = glimora::ParticleDelta;

  engine::Handle<fx::ParticleSystem> _parentParticleSystem;  // found by the derived class
  TrackedParticles _trackedParticles;

  // This frame's births and deaths among `particles`; updates `_trackedParticles`.
  ParticleDelta GetParticleDelta(std::span<const fx::Particle> particles);

 protected:
  // The change since the last call, or nothing when there is no particle system.
  ParticleDelta takeDelta();

 private:
  std::vector<fx::Particle> live_;  // keeps its capacity from frame to frame
};

// The explosion sound of a burst: when particles are born on the system and the lock is open,
// `PlayFireworkAudio` starts; it closes the lock in its first step and opens it again after its
// wait, so a burst of any size is one bang.
class BurstSound : public ParticleFollower {
 public:
  std::int32_t explodeAudioSelection = 0;  // 0: the sound is drawn at random, where it is drawn
  bool fireworkAudioPlaying = false;       // the lock

  virtual engine::Routine PlayFireworkAudio() = 0;

 protected:
  void onUpdate() override;
};

}  // namespace glimora::crackers
