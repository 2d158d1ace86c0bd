/*
 * Starts the wheel's show on first run and flickers its glow each frame.
 */
#include "crackers/Chakri_SpinWheel_Firework_B.h"

#include "crackers/WheelShow.h"

namespace glimora {

engine::Routine Chakri_SpinWheel_Firework_B::lightStart() {
  // With no fixed burn given, fireworkDuration sets the length.
  return crackers::wheel::show(*this, {1.0, std::nullopt, false}, nullptr);
}

void Chakri_SpinWheel_Firework_B::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri_SpinWheel_Firework_B");
  startRoutine("lightStart", lightStart());
}

void Chakri_SpinWheel_Firework_B::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
