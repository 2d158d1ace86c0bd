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

#include "crackers/ParticleSound.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireworkShortAudio : public crackers::BurstSound {
 public:
  static constexpr int EXPLODE_CHOICES = 20;
  static constexpr double LOCK_SECONDS = 0.1;

  std::vector<engine::Handle<fx::AudioSource>> fireworkExplodeAudios;

  // Plays one explosion sound and holds the lock for LOCK_SECONDS.
  engine::Routine PlayFireworkAudio() override;

 protected:
  void onCreated() override;
};

}  // namespace glimora
