/*
 * Turns changes in a particle count into staggered, distance-delayed sounds. onUpdate compares the
 * count with the last one and starts a batch routine for each clip that applies; the batch
 * prepares one copy per particle and hands each to a further routine, which waits out the travel
 * time and plays it. Batches run side by side, so a new change does not wait for an earlier batch
 * to finish.
 */
#include "crackers/FireworksParticleSoundSystemBlueRain.h"

#include <cstdlib>

#include "crackers/AudioSourceExtensions.h"
#include "crackers/ParticleSound.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/SoundManager.h"

namespace glimora {

std::shared_ptr<fx::AudioClip> FireworksParticleSoundSystemBlueRain::clipAt(
    const std::vector<std::shared_ptr<fx::AudioClip>>& clips, std::int32_t index) {
  // Covers an empty list as well: whatever index was drawn for it, the result is null and the
  // caller starts nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= clips.size()) return nullptr;
  return clips[static_cast<std::size_t>(index)];
}

// The birth and dying clips are drawn once and kept, while the receding clip is drawn anew at each
// rise.
void FireworksParticleSoundSystemBlueRain::onFirstRun() {
  bornSoundId = engine::Random::range(0, static_cast<int>(BornSounds.size()));
  dieSoundId = engine::Random::range(0, static_cast<int>(DieSounds.size()));
  _parentParticleSystem =
      crackers::ownParticleSystem(*this, "FireworksParticleSoundSystemBlueRain");
  fx::SoundManager::setIgnoreDuplicateSounds(false);
}

void FireworksParticleSoundSystemBlueRain::onUpdate() {
  auto* ps = _parentParticleSystem.get();
  if (!ps) return;
  const std::int32_t count = ps->particleCount();
  // Net change only: going from 10 to 7 gives 3 dying copies, and 5 deaths with 5 births in one
  // frame give none.
  const int amount = std::abs(_currentNumberOfParticles - count);
  if (count < _currentNumberOfParticles) {
    if (auto clip = clipAt(DieSounds, dieSoundId))
      startRoutine("PlaySound", PlaySound(clip, amount));
  } else if (count > _currentNumberOfParticles) {
    if (auto clip = clipAt(BornSounds, bornSoundId))
      startRoutine("PlaySound", PlaySound(clip, amount));
    if (!GoingAwaySound.empty()) {
      const int pick = engine::Random::range(0, static_cast<int>(GoingAwaySound.size()));
      if (auto clip = clipAt(GoingAwaySound, pick))
        startRoutine("PlaySound", PlaySound(clip, amount));
    }
  }
  // Starts at 0, so particles already alive at the first update count as born.
  _currentNumberOfParticles = count;
}

// The clip is taken by value so that the routine holds its own share of it across the waits.
engine::Routine FireworksParticleSoundSystemBlueRain::PlaySound(std::shared_ptr<fx::AudioClip> clip,
                                                                int amount) {
  // Taken once per batch: an object that moves while copies are still being spaced out does not
  // change their delay. At 686 m from the origin it is 2 s.
  const double travelDelay =
      static_cast<double>(glm::length(transform().position())) / SPEED_OF_SOUND;
  const fx::AnimationCurve rolloff =
      AudioSourceExtensions::realisticRolloffCurve(MIN_DISTANCE, MAX_DISTANCE);
  for (int i = 0; i < amount; ++i) {
    fx::SoundHandle sound =
        fx::SoundManager::prepareSound(clip, engine::Random::range(0.8f, 1.2f), false, &object());
    sound.setVolume(1.0f)
        .setMinDistance(MIN_DISTANCE)
        .setMaxDistance(MAX_DISTANCE)
        .setSpatialBlend(1.0f)
        .setSpread(SPREAD_DEGREES)
        .setDopplerLevel(0.0f)
        .setPitch(engine::Random::range(0.8f, 1.2f))
        .setCustomRolloff(rolloff);
    // Started beside this loop rather than awaited, so the travel delay shifts the whole batch
    // without widening the spacing: with a 2 s delay the copies play at about 2.00, 2.05 and 2.10
    // s.
    startRoutine("PlaySound", PlaySound(std::move(sound), travelDelay));
    co_await engine::wait(COPY_SPACING);
  }
}

engine::Routine FireworksParticleSoundSystemBlueRain::PlaySound(std::shared_ptr<fx::AudioClip> clip,
                                                                int amount, float /*delay*/) {
  co_await PlaySound(std::move(clip), amount);
}

engine::Routine FireworksParticleSoundSystemBlueRain::PlaySound(fx::SoundHandle sound,
                                                                double delayInSeconds) {
  // Nothing to wait for at the origin: a zero wait would still cost a frame.
  if (delayInSeconds > 0.0) co_await engine::wait(delayInSeconds);
  sound.play();
}

}  // namespace glimora
