#include "crackers/AnarParachutes.h"

#include "crackers/CrackerParts.h"

namespace glimora {

engine::Routine AnarParachutes::fireworkStart(std::function<void()> action) {
  // Off and on again, so that a second show starts the effect and the sound from the top.
  crackers::setShown(fireworkFX, false);
  crackers::setShown(anarAudio, false);
  MatchLit = 1;
  crackers::setShown(fireworkFX, true);
  crackers::setShown(anarAudio, true);
  co_await engine::wait(static_cast<double>(fireworkDuration));

  MatchLit = 0;
  crackers::setShown(fireworkFX, false);
  crackers::setShown(anarAudio, false);
  if (action) action();
}

void AnarParachutes::onFirstRun() {
  crackers::reportMissingParts(
      *this, "AnarParachutes",
      {{"fireworkFX", fireworkFX.alive()}, {"anarAudio", anarAudio.alive()}});
  crackers::setShown(fireworkFX, false);
  crackers::setShown(anarAudio, false);
}

}  // namespace glimora
