/*
 * Runs the shared bomb steps, where the fuse routine and the per-frame check meet in explodeset;
 * the ground effects are added inside explode and need no code here.
 */
#include "crackers/BombGroundCrack.h"

#include "crackers/BombSteps.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void BombGroundCrack::StartFireworks() {
  LightsFuse();
}

void BombGroundCrack::StartBomb() {
  LightsFuse();
}

void BombGroundCrack::LightsFuse() {
  crackers::bomb::lightFuse(*this);
}

engine::Routine BombGroundCrack::Fuse() {
  return crackers::bomb::fuse(*this);
}

void BombGroundCrack::Explosion() {
  crackers::bomb::explode(*this, [] { ARFireworksManager::FireworkEndedCallback(); });
}

engine::Routine BombGroundCrack::FadeLight(std::function<void()> callback) {
  return crackers::bomb::fadeLight(*this, std::move(callback));
}

void BombGroundCrack::ResetBomb() {
  crackers::bomb::reset(*this, true);
}

void BombGroundCrack::onFirstRun() {
  // Also fetches animQuake from the Animation on groundShatterAnim; if that is absent, explode
  // skips the "Quake" speed and the rest still runs.
  crackers::bomb::firstRun(*this, "BombGroundCrack");
}

void BombGroundCrack::onUpdate() {
  crackers::bomb::flicker(*this);
  if (explodeset == 1.0f) Explosion();
}

}  // namespace glimora
