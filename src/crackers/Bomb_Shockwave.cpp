/*
 * Drives the shared bomb steps from its own onUpdate, which reads the buttons, flickers the fuse
 * light and then acts on explodeset.
 */
#include "crackers/Bomb_Shockwave.h"

#include "crackers/BombSteps.h"
#include "platform/engine/Input.h"

namespace glimora {

void Bomb_Shockwave::LightsFuse() {
  crackers::bomb::lightFuse(*this);
}

engine::Routine Bomb_Shockwave::Fuse() {
  return crackers::bomb::fuse(*this);
}

void Bomb_Shockwave::Explosion() {
  crackers::bomb::explode(*this, nullptr);
}

engine::Routine Bomb_Shockwave::FadeLight(std::function<void()> callback) {
  return crackers::bomb::fadeLight(*this, std::move(callback));
}

void Bomb_Shockwave::ResetBomb() {
  crackers::bomb::reset(*this, false);
}

void Bomb_Shockwave::onFirstRun() {
  crackers::bomb::firstRun(*this, "Bomb_Shockwave");
}

void Bomb_Shockwave::onUpdate() {
  // Lighting comes before the reset, so with both buttons pressed in one frame the bomb ends up
  // unlit.
  if (engine::Input::getButtonDown("Fire1") && nobomb != 1.0f && fuseLit != 1.0f) LightsFuse();
  if (engine::Input::getButtonDown("Fire2")) ResetBomb();
  crackers::bomb::flicker(*this);
  // Tested after the reset, which clears explodeset, so a reset in the very frame an explosion is
  // due cancels it.
  if (explodeset == 1.0f) Explosion();
}

}  // namespace glimora
