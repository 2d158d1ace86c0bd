// The explosion sound of a long burst: on the first births among the particles of its object's
// system the scene's shared source "FireworkShortAudio_01" plays (taken when the component
// first runs), then a 0.5 s lock holds. The other four references are kept for the templates
// that set them; only the first is played. Per-frame work is onUpdate. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crackers/ParticleSound.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworkLongAudio : public crackers::BurstSound {
 public:
  static constexpr double LOCK_SECONDS = 0.5;

  engine::Handle<fx::AudioSource> fireworkExplodeAudio_01;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_02;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_03;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_04;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_05;

  engine::Routine PlayFireworkAudio() override;

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
