/*
 * Checks its two particle systems on the first run, then times them in a single routine.
 */
#include "crackers/Anar_Parachutes.h"

#include "crackers/CrackerParts.h"

namespace glimora {

engine::Routine Anar_Parachutes::fireworkStart() {
  co_await engine::wait(1.0);
  // Each handle is tested by itself, so one missing system doesn't keep the other from playing.
  if (auto* ps = rocketLaunch.get()) ps->play();
  if (auto* ps = launchSparks.get()) ps->play();
  co_await engine::wait(static_cast<double>(fireworkDuration));
  // With fireworkDuration 5, emission starts at 1 s and is stopped at 6 s.
  crackers::stopEmitting(rocketLaunch);
  crackers::stopEmitting(launchSparks);
}

void Anar_Parachutes::onFirstRun() {
  crackers::reportMissingParts(
      *this, "Anar_Parachutes",
      {{"rocketLaunch", rocketLaunch.alive()}, {"launchSparks", launchSparks.alive()}});
  startRoutine("fireworkStart", fireworkStart());
}

}  // namespace glimora
