/*
 * Each frame the shared driver reads the buttons and checks for a due explosion, while the fuse
 * and flash run as routines.
 */
#include "crackers/Bomb_Firework.h"

#include "crackers/BombSteps.h"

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
  // A burning fuse is called off here: offset 0.5 lies past the 0.43 end and explodehalt is 1, so
  // the routine finishes without raising explodeset.
  crackers::bomb::reset(*this, false);
}

void Bomb_Firework::onFirstRun() {
  crackers::bomb::firstRun(*this, className_);
}

void Bomb_Firework::onUpdate() {
  crackers::bomb::driveByFireButtons(*this);
}

}  // namespace glimora
