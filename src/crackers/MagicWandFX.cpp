/*
 * Fires wand shots from the fire button and cuts their animations short on a hit, using the shot
 * steps and fade from MagicWand. onUpdate polls the button and the shared flag
 * FireBoltCollision::wandHit and starts routines that do the timed work.
 */
#include "crackers/MagicWandFX.h"

#include "crackers/CrackerParts.h"
#include "crackers/FireBoltCollision.h"
#include "crackers/MagicWand.h"
#include "platform/engine/Input.h"

namespace glimora {

void MagicWandFX::onFirstRun() {
  crackers::wand::setUp(*this);
}

void MagicWandFX::onUpdate() {
  // A press during a shot is dropped, not queued: the flag stays set until endShot.
  if (engine::Input::getButtonDown("Fire1") && !wandMagicActive) {
    startRoutine("FireWand", FireWand());
  }
  if (FireBoltCollision::wandHit) startRoutine("WandHitCollision", WandHitCollision());
}

engine::Routine MagicWandFX::FireWand() {
  crackers::wand::beginShot(*this);
  if (auto* a = animA.get()) a->play();
  if (auto* b = animB.get()) b->play();
  startRoutine("FireBoltFadeLight", FireBoltFadeLight());
  startRoutine("WandFireFadeLight", WandFireFadeLight());
  // Runs its full length even when WandHitCollision has stopped the animations, so a hit does not
  // bring the effect back sooner.
  co_await engine::wait(SHOT_SECONDS);

  crackers::wand::endShot(*this);
}

engine::Routine MagicWandFX::FireBoltFadeLight() {
  return crackers::fadeLightToZero(fireBoltLight, FIRE_BOLT_FLASH, FADE_SECONDS);
}

engine::Routine MagicWandFX::WandFireFadeLight() {
  return crackers::fadeLightToZero(wandFireLight, WAND_FIRE_FLASH, FADE_SECONDS);
}

engine::Routine MagicWandFX::WandHitCollision() {
  co_await engine::wait(HIT_SECONDS);
  if (auto* a = animA.get()) a->stop();
  if (auto* b = animB.get()) b->stop();
  FireBoltCollision::wandHit = false;
}

}  // namespace glimora
