/*
 * Binds the shared bomb steps to this class: lighting starts the fuse routine, which raises
 * explodeset when it has burnt down, and onUpdate sees that flag and sets off the explosion.
 */
#include "crackers/Bomb.h"

#include "crackers/BombSteps.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void Bomb::StartFireworks() {
  LightsFuse();
}

void Bomb::StartBomb() {
  LightsFuse();
}

void Bomb::LightsFuse() {
  crackers::bomb::lightFuse(*this);
}

engine::Routine Bomb::Fuse() {
  return crackers::bomb::fuse(*this);
}

void Bomb::Explosion() {
  crackers::bomb::explode(*this, [] { ARFireworksManager::FireworkEndedCallback(); });
}

engine::Routine Bomb::FadeLight(std::function<void()> callback) {
  return crackers::bomb::fadeLight(*this, std::move(callback));
}

void Bomb::ResetBomb() {
  // Hides explosionFX, so that the next explosion can switch it on again.
  crackers::bomb::reset(*this, true);
}

void Bomb::onFirstRun() {
  crackers::bomb::firstRun(*this, "Bomb");
}

void Bomb::onUpdate() {
  crackers::bomb::flicker(*this);
  // explode clears explodeset, so one burnt-down fuse gives one explosion.
  if (explodeset == 1.0f) Explosion();
}

}  // namespace glimora
