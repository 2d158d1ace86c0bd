/*
 * Set-up and show both come from the shared fountain helpers; onFirstRun starts the routine
 * itself, after the set-up.
 */
#include "crackers/Anar_Firepot_Magic.h"

#include "crackers/FountainShow.h"

namespace glimora {

engine::Routine Anar_Firepot_Magic::fireworkStart() {
  return crackers::fountain::show(*this, nullptr);
}

void Anar_Firepot_Magic::onFirstRun() {
  crackers::fountain::firstRun(*this, "Anar_Firepot_Magic");
  startRoutine("fireworkStart", fireworkStart());
}

}  // namespace glimora
