// The launch sound of rockets: every particle born on the particle system of its object
// (re)starts one of two sources, with no lock, so each rocket is heard leaving. Per-frame work
// is onUpdate. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crackers/ParticleSound.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworkLaunchAudio : public crackers::ParticleFollower {
 public:
  engine::Handle<fx::AudioSource> rocketLaunchAudio_01;
  engine::Handle<fx::AudioSource> rocketLaunchAudio_02;
  std::int32_t launchAudioSelection = 0;  // 0: draw 0 or 1 at random per birth

 protected:
  void onCreated() override;
  void onUpdate() override;
};

}  // namespace glimora
