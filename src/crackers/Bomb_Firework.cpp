#include "crackers/Bomb_Firework.h"

#include "crackers/BombSteps.h"
#include "platform/engine/Input.h"

namespace glimora {

void Bomb_Firework::LightsFuse() {
  crackers::bomb::lightFuse(*this);
}

engine::Routine Bomb_Firework::Fuse() {
  return crackers::bomb::fuse(*this);
}

void Bomb_Firework::Explosion() {
  crackers::bomb::explode(*this, nullptr);
}

engine::Routine Bomb_Firework::FadeLight(std::function<void()> callback) {
  return crackers::bomb::fadeLight(*this, std::move(callback));
}

void Bomb_Firework::ResetBomb() {
  crackers::bomb::reset(*this, false);
}

void Bomb_Firework::onFirstRun() {
  crackers::bomb::firstRun(*this, "Bomb_Firework");
}

void Bomb_Firework::onUpdate() {
  if (engine::Input::getButtonDown("Fire1") && nobomb != 1.0f && fuseLit != 1.0f) LightsFuse();
  if (engine::Input::getButtonDown("Fire2")) ResetBomb();
  crackers::bomb::flicker(*this);
  if (explodeset == 1.0f) Explosion();
}

}  // namespace glimora
