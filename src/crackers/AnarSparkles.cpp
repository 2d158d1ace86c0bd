/*
 * Lighting runs from StartFireworks through StartAnar to one named routine, and its end is passed
 * to the firework manager.
 */
#include "crackers/AnarSparkles.h"

#include "crackers/FountainShow.h"
#include "play/ARFireworksManager.h"

namespace glimora {

void AnarSparkles::StartFireworks() {
  StartAnar();
}

void AnarSparkles::StartAnar() {
  // A nonzero MatchLit makes the call do nothing; while it is 0, a new call stops the routine
  // already held and starts afresh.
  if (MatchLit != 0) return;
  if (anarCoroutine) stopRoutine(anarCoroutine);
  anarCoroutine = startRoutine("fireworkStart",
                               fireworkStart([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine AnarSparkles::fireworkStart(std::function<void()> action) {
  return crackers::fountain::show(*this, std::move(action));
}

void AnarSparkles::onFirstRun() {
  crackers::fountain::firstRun(*this, "AnarSparkles");
}

}  // namespace glimora
