/*
 * Runs the fountain's show as one routine at a time, handing the shared fountain code a callback
 * that tells the firework manager of the end.
 */
#include "crackers/Anar.h"

#include "crackers/FountainShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void Anar::StartFireworks() {
  StartAnar();
}

void Anar::StartAnar() {
  if (MatchLit != 0) return;
  // MatchLit may be zero while an earlier routine is still held, so that one is stopped before its
  // handle is overwritten.
  if (anarCoroutine) stopRoutine(anarCoroutine);
  anarCoroutine = startRoutine("fireworkStart",
                               fireworkStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine Anar::fireworkStart(std::function<void()> action) {
  return crackers::fountain::show(*this, std::move(action));
}

void Anar::onFirstRun() {
  crackers::fountain::firstRun(*this, "Anar");
}

}  // namespace glimora
