/*
 * Looks up a long burst's sound and particle system at first run, then plays the sound under a
 * timed lock.
 */
#include "crackers/FireworkLongAudio.h"

#include "crackers/ParticleSound.h"

namespace glimora {

void FireworkLongAudio::onFirstRun() {
  // Replaces any source the template set here.
  fireworkExplodeAudio_01 = crackers::sceneSource(*this, "FireworkShortAudio_01");
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkLongAudio");
}

engine::Routine FireworkLongAudio::PlayFireworkAudio() {
  fireworkAudioPlaying = true;
  crackers::playBurst(fireworkExplodeAudio_01);
  co_await engine::wait(LOCK_SECONDS);
  fireworkAudioPlaying = false;
}

}  // namespace glimora
