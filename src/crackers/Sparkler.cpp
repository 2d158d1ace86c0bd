/*
 * Polls the fire button and runs the shared burn steps as a routine, with `MatchLit` barring a
 * second start.
 */
#include "crackers/Sparkler.h"

#include "crackers/SparklerBurn.h"
#include "platform/engine/Input.h"

namespace glimora {

namespace burn = crackers::sparkler;

void Sparkler::onFirstRun() {
  burn::rest(*this);
}

void Sparkler::onUpdate() {
  if (engine::Input::getButtonDown("Fire1") && MatchLit == 0) startRoutine("Fuse", Fuse());
}

engine::Routine Sparkler::Fuse() {
  burn::ignite(*this);
  co_await engine::wait(burn::IGNITION_SECONDS);
  // From 0.05 to 0.45 at 0.017 per second takes 0.4 / 0.017, about 23.5 s.
  while (offset < burn::BURNT_OFFSET) {
    burn::burnFrame(*this, BURN_RATE);
    co_await engine::nextFrame();
  }
  // Burns once: MatchLit stays 1.
  offset = 0.0f;
}

}  // namespace glimora
