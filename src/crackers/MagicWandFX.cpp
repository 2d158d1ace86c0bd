#include "crackers/MagicWandFX.h"

#include "crackers/CrackerParts.h"
#include "crackers/FireBoltCollision.h"
#include "crackers/MagicWand.h"
#include "platform/engine/Input.h"

namespace glimora {

void MagicWandFX::onFirstRun() {
  crackers::setShown(wand_FX, false);
  animA = crackers::animationOn(spiralAnimNode);
  animB = crackers::animationOn(fireBoltAnimNode);
  crackers::setClipSpeed(animA, "spiral", ANIMATION_SPEED);
  crackers::setClipSpeed(animB, "firebolt", ANIMATION_SPEED);
}

void MagicWandFX::onUpdate() {
  if (engine::Input::getButtonDown("Fire1") && !wandMagicActive) {
    startRoutine("FireWand", FireWand());
  }
  if (FireBoltCollision::wandHit) startRoutine("WandHitCollision", WandHitCollision());
}

engine::Routine MagicWandFX::FireWand() {
  wandMagicActive = true;
  if (auto* fx = wand_FX.get()) {
    fx->setActive(true);
    fx->transform().setParent(nullptr, true);
  }
  crackers::setClipSpeed(animA, "spiral", ANIMATION_SPEED);
  crackers::setClipSpeed(animB, "firebolt", ANIMATION_SPEED);
  if (auto* a = animA.get()) a->play();
  if (auto* b = animB.get()) b->play();
  startRoutine("FireBoltFadeLight", FireBoltFadeLight());
  startRoutine("WandFireFadeLight", WandFireFadeLight());
  co_await engine::wait(SHOT_SECONDS);

  crackers::returnEffect(wand_FX, wandParent, wand_FX_LocationNode);
  wandMagicActive = false;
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
