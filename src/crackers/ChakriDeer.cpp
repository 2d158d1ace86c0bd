/*
 * Lights the placed deer wheel and lets it be lit again, leaving the timing, the deer and the
 * flicker to the shared wheel steps.
 */
#include "crackers/ChakriDeer.h"

#include "crackers/WheelShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void ChakriDeer::StartFireworks() {
  StartChakri();
}

void ChakriDeer::StartChakri() {
  // A show still running is stopped first, or two would drive the same parts at once.
  if (chakriCoroutine) stopRoutine(chakriCoroutine);
  chakriCoroutine =
      startRoutine("LightStart", LightStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine ChakriDeer::LightStart(std::function<void()> action) {
  // Waits one frame first; reports 0.1 s after the burn.
  return crackers::wheel::show(*this, {0.0, std::nullopt, true}, std::move(action));
}

void ChakriDeer::onFirstRun() {
  crackers::wheel::firstRun(*this, "ChakriDeer");
  crackers::setShown(deerA, false);
}

void ChakriDeer::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
