/*
 * Prepares the wheel on first run, then starts its show and flickers the glow.
 */
#include "crackers/Chakri_SpinWheel_Firework_A.h"

#include "crackers/WheelShow.h"

namespace glimora {

engine::Routine Chakri_SpinWheel_Firework_A::lightStart() {
  return crackers::wheel::show(*this, {1.0, std::nullopt, false}, nullptr);
}

void Chakri_SpinWheel_Firework_A::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri_SpinWheel_Firework_A");
  // Started after firstRun, so the show begins on prepared parts.
  startRoutine("lightStart", lightStart());
}

void Chakri_SpinWheel_Firework_A::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
