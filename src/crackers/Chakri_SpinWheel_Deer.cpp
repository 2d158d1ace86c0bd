/*
 * Lights the deer wheel as soon as it first runs and keeps its glow flickering.
 */
#include "crackers/Chakri_SpinWheel_Deer.h"

#include "crackers/WheelShow.h"

namespace glimora {

engine::Routine Chakri_SpinWheel_Deer::lightStart() {
  // The empty first wait skips the delay, and 13.0 is used in place of fireworkDuration.
  return crackers::wheel::show(*this, {std::nullopt, 13.0, false}, nullptr);
}

void Chakri_SpinWheel_Deer::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri_SpinWheel_Deer");
  startRoutine("lightStart", lightStart());
  crackers::setShown(deerA, false);
  crackers::setShown(deerB, false);
  crackers::setShown(deerC, false);
}

void Chakri_SpinWheel_Deer::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
