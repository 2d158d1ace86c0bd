/*
 * The first run does the shared fountain set-up, then starts the show routine, which gets no end
 * callback.
 */
#include "crackers/Anar_Firepot_Firework.h"

#include "crackers/FountainShow.h"

namespace glimora {

engine::Routine Anar_Firepot_Firework::fireworkStart() {
  return crackers::fountain::show(*this, nullptr);
}

void Anar_Firepot_Firework::onFirstRun() {
  crackers::fountain::firstRun(*this, "Anar_Firepot_Firework");
  startRoutine("fireworkStart", fireworkStart());
}

}  // namespace glimora
