/*
 * Turns playOnAwake into a zero wait so both cases share one routine, which checks the particle
 * system only after waiting.
 */
#include "play/PlayRocket.h"

namespace glimora {

void PlayRocket::onFirstRun() {
  if (playOnAwake) waitTime = 0.0f;
  startRoutine(playAfter(waitTime));
}

engine::Routine PlayRocket::playAfter(float seconds) {
  co_await engine::wait(seconds);
  fx::ParticleSystem* ps = particleSystemComponent.get();
  if (ps && !ps->isPlaying()) ps->play();
}

}  // namespace glimora
