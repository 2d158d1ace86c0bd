/*
 * Draws the flicker's random levels here, so the header's template needs no random-number include.
 */
#include "crackers/FlickeringLight.h"

#include "platform/engine/Random.h"

namespace glimora::crackers {

float flickerSample() {
  return engine::Random::value();
}

}  // namespace glimora::crackers
