/*
 * Hands itself to the shared fountain helpers, first for set-up and then for a show started
 * without an end callback.
 */
#include "crackers/Anar_Firepot_Sparkles.h"

#include "crackers/FountainShow.h"

namespace glimora {

engine::Routine Anar_Firepot_Sparkles::fireworkStart() {
  return crackers::fountain::show(*this, nullptr);
}

void Anar_Firepot_Sparkles::onFirstRun() {
  crackers::fountain::firstRun(*this, "Anar_Firepot_Sparkles");
  startRoutine("fireworkStart", fireworkStart());
}

}  // namespace glimora
