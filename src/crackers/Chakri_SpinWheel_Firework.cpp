/*
 * Plays the wheel's show each time a restart is asked for; the first run prepares the parts but
 * lights nothing.
 */
#include "crackers/Chakri_SpinWheel_Firework.h"

#include "crackers/WheelShow.h"

namespace glimora {

void Chakri_SpinWheel_Firework::RestartChakri() {
  // Stops the earlier show, even during its 2 s wait.
  if (chakriCoroutine) stopRoutine(chakriCoroutine);
  chakriCoroutine = startRoutine("lightStart", lightStart());
}

engine::Routine Chakri_SpinWheel_Firework::lightStart() {
  return crackers::wheel::show(*this, {2.0, std::nullopt, false}, nullptr);
}

void Chakri_SpinWheel_Firework::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri_SpinWheel_Firework");
}

void Chakri_SpinWheel_Firework::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
