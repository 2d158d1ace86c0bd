/*
 * Starts the fire-tornado show by itself on first run and flickers its glow.
 */
#include "crackers/Chakri_SpinWheel_FireTornado.h"

#include "crackers/WheelShow.h"

namespace glimora {

engine::Routine Chakri_SpinWheel_FireTornado::lightStart() {
  // Waits 1 s, then burns for fireworkDuration; nobody is told of the end.
  return crackers::wheel::show(*this, {1.0, std::nullopt, false}, nullptr);
}

void Chakri_SpinWheel_FireTornado::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri_SpinWheel_FireTornado");
  startRoutine("lightStart", lightStart());
}

void Chakri_SpinWheel_FireTornado::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
