/*
 * Lighting starts one named show routine that ends in a report to the firework manager, while
 * onUpdate flickers the light on its own.
 */
#include "crackers/Chakri.h"

#include "crackers/WheelShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void Chakri::StartFireworks() {
  StartChakri();
}

void Chakri::StartChakri() {
  // Stopping the old show first means a relit wheel runs one show and the abandoned one doesn't
  // report.
  if (chakriCoroutine) stopRoutine(chakriCoroutine);
  chakriCoroutine =
      startRoutine("LightStart", LightStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine Chakri::LightStart(std::function<void()> action) {
  // Waits one frame first; reports 0.1 s after the burn.
  return crackers::wheel::show(*this, {0.0, std::nullopt, true}, std::move(action));
}

void Chakri::onFirstRun() {
  crackers::wheel::firstRun(*this, "Chakri");
}

void Chakri::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
