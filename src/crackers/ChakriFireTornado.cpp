/*
 * Runs the placed fire-tornado wheel: lighting it starts one show as a routine, while a per-frame
 * step flickers the glow.
 */
#include "crackers/ChakriFireTornado.h"

#include "crackers/WheelShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void ChakriFireTornado::StartFireworks() {
  StartChakri();
}

void ChakriFireTornado::StartChakri() {
  // Lighting again cuts the current show short and starts over, so one end is reported, not two.
  if (chakriCoroutine) stopRoutine(chakriCoroutine);
  chakriCoroutine =
      startRoutine("LightStart", LightStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine ChakriFireTornado::LightStart(std::function<void()> action) {
  // Waits one frame first; reports 0.1 s after the burn.
  return crackers::wheel::show(*this, {0.0, std::nullopt, true}, std::move(action));
}

void ChakriFireTornado::onFirstRun() {
  crackers::wheel::firstRun(*this, "ChakriFireTornado");
}

void ChakriFireTornado::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
