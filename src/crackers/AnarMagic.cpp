/*
 * Gates and starts the show here, then passes this component to the shared fountain code, which
 * runs the steps and receives the end callback.
 */
#include "crackers/AnarMagic.h"

#include "crackers/FountainShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void AnarMagic::StartFireworks() {
  StartAnar();
}

void AnarMagic::StartAnar() {
  // A nonzero MatchLit drops the request before the held routine is touched, so a repeated start
  // cannot cut short a lit show.
  if (MatchLit != 0) return;
  if (anarCoroutine) stopRoutine(anarCoroutine);
  anarCoroutine = startRoutine("fireworkStart",
                               fireworkStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine AnarMagic::fireworkStart(std::function<void()> action) {
  return crackers::fountain::show(*this, std::move(action));
}

void AnarMagic::onFirstRun() {
  crackers::fountain::firstRun(*this, "AnarMagic");
}

}  // namespace glimora
