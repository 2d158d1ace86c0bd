/*
 * Runs one burn at a time as a routine: reset, ignite, burn frame by frame, then report the end
 * and reset. `MatchLit` guards the start, and ignition sets it.
 */
#include "crackers/Phooljhadi.h"

#include "crackers/SparklerBurn.h"
#include "play/ARFireworksManager.h"

namespace glimora {

namespace burn = crackers::sparkler;

void Phooljhadi::onFirstRun() {
  burn::rest(*this);
}

void Phooljhadi::StartFireworks() {
  RestartPhooljhadi();
}

void Phooljhadi::RestartPhooljhadi() {
  if (MatchLit != 0) return;
  stopRoutine(phooljhadiCoroutine);
  auto self = handleAs<Phooljhadi>();
  // The component is looked up again through its handle after the end is reported, so the reset is
  // skipped if it is gone by then.
  phooljhadiCoroutine = startRoutine("Fuse", Fuse([self] {
                                       ARFireworksManager::FireworkEndedCallback();
                                       if (auto* p = self.get()) p->ResetPhooljhadi();
                                     }));
}

void Phooljhadi::ResetPhooljhadi() {
  crackers::setShown(mainFX, true);
  if (auto* anim = burn::animationOf(sparklerAnim)) anim->stop();
  burn::rest(*this);
  for (auto& sparks : spartParticles) {
    if (sparks && sparks->isPlaying()) sparks->stop();
  }
}

engine::Routine Phooljhadi::Fuse(std::function<void()> action) {
  ResetPhooljhadi();
  burn::ignite(*this);
  co_await engine::wait(burn::IGNITION_SECONDS);
  while (offset < burn::BURNT_OFFSET) {
    burn::burnFrame(*this, BURN_RATE);
    co_await engine::nextFrame();
  }
  // Only the field returns to 0; the texture keeps its burnt offset until the next ignition sets
  // 0.05.
  offset = 0.0f;
  MatchLit = 0;
  if (action) action();
}

}  // namespace glimora
