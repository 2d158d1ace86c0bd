// The explosion sound of a burst: when particles appear on the particle system of its object,
// one of up to twenty sources plays, and a lock keeps further births quiet for 0.1 s, so a
// burst of any size is one bang.
//
// The template fills `fireworkExplodeAudios`; an index drawn from 0 to 19 that has no source
// there plays nothing, so a short list leaves some bursts silent. Per-frame work is onUpdate:
// it reads the particle system as the previous frame's simulation left it. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crackers/ParticleDelta.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworkShortAudio : public engine::Component {
 public:
  using ParticleDelta = glimora::ParticleDelta;

  static constexpr int EXPLODE_CHOICES = 20;
  static constexpr double LOCK_SECONDS = 0.1;

  engine::Handle<fx::ParticleSystem> _parentParticleSystem;  // found when created
  std::vector<engine::Handle<fx::AudioSource>> fireworkExplodeAudios;
  std::int32_t explodeAudioSelection = 0;  // 0: draw an index at random
  crackers::TrackedParticles _trackedParticles;
  bool fireworkAudioPlaying = false;  // the lock

  // This frame's births and deaths among `particles`; updates `_trackedParticles`.
  ParticleDelta GetParticleDelta(std::span<const fx::Particle> particles);
  // Plays one explosion sound and holds the lock for LOCK_SECONDS.
  engine::Routine PlayFireworkAudio();

 protected:
  void onCreated() override;
  void onUpdate() override;

 private:
  std::vector<fx::Particle> live_;
};

}  // namespace glimora
