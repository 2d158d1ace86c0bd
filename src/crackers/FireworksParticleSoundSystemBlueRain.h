// The sound of a rain of sparks: as particles appear on its object's particle system a birth
// sound (and, if the template has any, a receding one) plays once per new particle, and as
// they die a dying sound plays once per particle gone. Each copy starts 0.05 s after the last,
// so a big change is spread out rather than started in one frame, and each is heard as late as
// sound takes to travel from the burst to the world origin (where the viewer stands) at
// 343 m/s.
//
// The copies are prepared through the sound manager, which this component tells not to merge
// duplicate sounds (a class-wide switch): copies of one clip must overlap. Routines die with
// the component, so a copy still waiting when its object goes is never heard. Per-frame work is
// onUpdate. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/SoundHandle.h"

namespace glimora {

class FireworksParticleSoundSystemBlueRain : public engine::Component {
 public:
  static constexpr double SPEED_OF_SOUND = 343.0;  // metres per second
  static constexpr double COPY_SPACING = 0.05;     // seconds between copies
  static constexpr float MIN_DISTANCE = 20.0f;
  static constexpr float MAX_DISTANCE = 250.0f;
  static constexpr float SPREAD_DEGREES = 60.0f;

  engine::Handle<fx::ParticleSystem> _parentParticleSystem;  // found at first run
  std::int32_t _currentNumberOfParticles = 0;                // the count seen last frame
  std::vector<std::shared_ptr<fx::AudioClip>> BornSounds;
  std::vector<std::shared_ptr<fx::AudioClip>> GoingAwaySound;
  std::vector<std::shared_ptr<fx::AudioClip>> DieSounds;
  std::int32_t bornSoundId = 0;  // drawn at first run
  std::int32_t dieSoundId = 0;   // drawn at first run

  // Plays `amount` copies of `clip`, COPY_SPACING apart, each after the travel delay.
  engine::Routine PlaySound(std::shared_ptr<fx::AudioClip> clip, int amount);
  // The same; `delay` is not used (the travel delay is always the distance's).
  engine::Routine PlaySound(std::shared_ptr<fx::AudioClip> clip, int amount, float delay);
  // Waits `delayInSeconds`, then plays the prepared sound.
  engine::Routine PlaySound(fx::SoundHandle sound, double delayInSeconds);
  // Kept for the templates that call it; pushes nothing.
  void ApplyExplosionForceInArea() {}

 protected:
  void onFirstRun() override;
  void onUpdate() override;

 private:
  // The clip at `index`, or null when the list has none there.
  static std::shared_ptr<fx::AudioClip> clipAt(
      const std::vector<std::shared_ptr<fx::AudioClip>>& clips, std::int32_t index);
};

}  // namespace glimora
