/*
 * Plays one entry of the template's list for a burst, drawn or fixed, and then holds a short lock.
 */
#include "crackers/FireworkShortAudio.h"

#include "crackers/ParticleSound.h"
#include "platform/engine/Random.h"

namespace glimora {

void FireworkShortAudio::onCreated() {
  _parentParticleSystem = crackers::ownParticleSystem(*this, "FireworkShortAudio");
}

engine::Routine FireworkShortAudio::PlayFireworkAudio() {
  fireworkAudioPlaying = true;
  std::int32_t index = engine::Random::range(0, EXPLODE_CHOICES);
  if (explodeAudioSelection != 0) index = explodeAudioSelection;
  // With 5 entries, a draw of 7 plays nothing, yet the lock below still runs its full time.
  if (index >= 0 && static_cast<std::size_t>(index) < fireworkExplodeAudios.size()) {
    crackers::playBurst(fireworkExplodeAudios[static_cast<std::size_t>(index)]);
  }
  co_await engine::wait(LOCK_SECONDS);
  fireworkAudioPlaying = false;
}

}  // namespace glimora
