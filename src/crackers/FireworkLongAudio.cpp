/*
 * Plays the shared explosion source, then holds a lock for a while.
 */
#include "crackers/FireworkLongAudio.h"

#include "crackers/ParticleSound.h"

namespace glimora {

void FireworkLongAudio::onFirstRun() {
  fireworkExplodeAudio_01 = crackers::sceneSource(*this, "FireworkShortAudio_01");
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkLongAudio");
}

engine::Routine FireworkLongAudio::PlayFireworkAudio() {
  // Set before the sound and cleared after the wait; a missing source still holds the lock.
  fireworkAudioPlaying = true;
  if (auto* source = fireworkExplodeAudio_01.get()) source->play();
  co_await engine::wait(LOCK_SECONDS);
  fireworkAudioPlaying = false;
}

}  // namespace glimora
