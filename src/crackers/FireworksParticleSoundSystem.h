// The launch sound by particle count: in a frame where the particle system of its object holds
// more particles than the frame before, one launch sound plays (once per frame, however many
// were added). A frame in which as many die as are born sounds nothing: only the count is
// compared, not which particles they are. Per-frame work is onUpdate. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {
namespace crackers {

// The fields and the frame work of the counting launch sound, shared by the classes that differ
// only in the templates that carry them. Not a component a template adds by itself.
class ParticleCountLaunchSound : public engine::Component {
 public:
  engine::Handle<fx::ParticleSystem> _parentParticleSystem;  // found at first run
  std::int32_t _currentNumberOfParticles = 0;                // the count seen last frame
  engine::Handle<fx::AudioSource> rocketLaunchAudio_01;
  engine::Handle<fx::AudioSource> rocketLaunchAudio_02;
  std::int32_t launchAudioSelection = 0;  // 0: draw 0 or 1 at random

 protected:
  explicit ParticleCountLaunchSound(std::string className) : className_(std::move(className)) {}
  void onFirstRun() override;
  void onUpdate() override;

 private:
  std::string className_;  // names the component in the log
};

}  // namespace crackers

class FireworksParticleSoundSystem : public crackers::ParticleCountLaunchSound {
 public:
  FireworksParticleSoundSystem() : ParticleCountLaunchSound("FireworksParticleSoundSystem") {}
};

}  // namespace glimora
