/*
 * Takes the same path as Chakri: one show routine held in chakriCoroutine, with the flicker
 * running beside it every frame.
 */
#include "crackers/ChakriB.h"

#include "crackers/WheelShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void ChakriB::StartFireworks() {
  StartChakri();
}

void ChakriB::StartChakri() {
  // Relighting replaces a show in progress, so the burn starts over and only the new one reaches
  // its report.
  if (chakriCoroutine) stopRoutine(chakriCoroutine);
  chakriCoroutine =
      startRoutine("LightStart", LightStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine ChakriB::LightStart(std::function<void()> action) {
  // Waits one frame first; reports 0.1 s after the burn.
  return crackers::wheel::show(*this, {0.0, std::nullopt, true}, std::move(action));
}

void ChakriB::onFirstRun() {
  crackers::wheel::firstRun(*this, "ChakriB");
}

void ChakriB::onUpdate() {
  crackers::wheel::flicker(*this);
}

}  // namespace glimora
