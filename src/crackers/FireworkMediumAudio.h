// The explosion sound of a medium burst: on the first births among the particles of its
// object's system one of three shared explosion sources plays, then a 0.5 s lock holds.
//
// The three sources are the scene's objects "FireworkMediumAudio_01" to "_03" (taken when the
// component first runs), so many bursts share a few sources; a missing one leaves its reference
// empty and choosing it plays nothing. Per-frame work is onUpdate. Main thread only.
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

class FireworkMediumAudio : public crackers::BurstSound {
 public:
  static constexpr double LOCK_SECONDS = 0.5;

  engine::Handle<fx::AudioSource> fireworkExplodeAudio_01;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_02;
  engine::Handle<fx::AudioSource> fireworkExplodeAudio_03;

  engine::Routine PlayFireworkAudio() override;

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
