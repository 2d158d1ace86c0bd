/*
 * Passes itself to the shared bomb steps; the button driver calls back into LightsFuse, ResetBomb
 * and Explosion, which start or stop the timed parts.
 */
#include "crackers/Bomb_GroundCrack.h"

#include "crackers/BombSteps.h"

namespace glimora {

void Bomb_GroundCrack::LightsFuse() {
  crackers::bomb::lightFuse(*this);
}

engine::Routine Bomb_GroundCrack::Fuse() {
  return crackers::bomb::fuse(*this);
}

void Bomb_GroundCrack::Explosion() {
  // fadeLight tests the callback before calling it, so with null the flash just ends.
  crackers::bomb::explode(*this, nullptr);
}

engine::Routine Bomb_GroundCrack::FadeLight(std::function<void()> callback) {
  return crackers::bomb::fadeLight(*this, std::move(callback));
}

void Bomb_GroundCrack::ResetBomb() {
  crackers::bomb::reset(*this, false);
}

void Bomb_GroundCrack::onFirstRun() {
  crackers::bomb::firstRun(*this, "Bomb_GroundCrack");
}

void Bomb_GroundCrack::onUpdate() {
  crackers::bomb::driveByFireButtons(*this);
}

}  // namespace glimora
