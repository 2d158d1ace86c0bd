// The launch sound of rockets: every particle born on the particle system of its object
// (re)starts one of two sources, with no lock, so each rocket is heard leaving. Per-frame work
// is onUpdate. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crackers/ParticleDelta.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworkLaunchAudio : public engine::Component {
 public:
  using ParticleDelta = glimora::ParticleDelta;

  engine::Handle<fx::ParticleSystem> _parentParticleSystem;  // found when created
  engine::Handle<fx::AudioSource> rocketLaunchAudio_01;
  engine::Handle<fx::AudioSource> rocketLaunchAudio_02;
  std::int32_t launchAudioSelection = 0;  // 0: draw 0 or 1 at random per birth
  crackers::TrackedParticles _trackedParticles;

  ParticleDelta GetParticleDelta(std::span<const fx::Particle> particles);

 protected:
  void onCreated() override;
  void onUpdate() override;

 private:
  std::vector<fx::Particle> live_;
};

}  // namespace glimora
