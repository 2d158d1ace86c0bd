/*
 * Picks one of three shared sources for a medium burst, at random or by a fixed selection, and
 * holds the lock equally long either way.
 */
#include "crackers/FireworkMediumAudio.h"

#include "crackers/ParticleSound.h"
#include "platform/engine/Random.h"

namespace glimora {

void FireworkMediumAudio::onFirstRun() {
  fireworkExplodeAudio_01 = crackers::sceneSource(*this, "FireworkMediumAudio_01");
  fireworkExplodeAudio_02 = crackers::sceneSource(*this, "FireworkMediumAudio_02");
  fireworkExplodeAudio_03 = crackers::sceneSource(*this, "FireworkMediumAudio_03");
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkMediumAudio");
}

engine::Routine FireworkMediumAudio::PlayFireworkAudio() {
  fireworkAudioPlaying = true;
  std::int32_t choice = engine::Random::range(0, 3);
  // Zero keeps the random draw, so a selection of 1 forces the second source, 2 the third, and the
  // first can only be drawn.
  if (explodeAudioSelection != 0) choice = explodeAudioSelection;
  const engine::Handle<fx::AudioSource>* source = choice == 0   ? &fireworkExplodeAudio_01
                                                  : choice == 1 ? &fireworkExplodeAudio_02
                                                  : choice == 2 ? &fireworkExplodeAudio_03
                                                                : nullptr;
  // Any other selection, such as 5, is silent but still holds the lock.
  if (source) crackers::playBurst(*source);
  co_await engine::wait(LOCK_SECONDS);
  fireworkAudioPlaying = false;
}

}  // namespace glimora
