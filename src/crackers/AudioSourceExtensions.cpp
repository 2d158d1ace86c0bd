/*
 * Builds a three-key volume curve from a source's own distances and installs it on that source.
 */
#include "crackers/AudioSourceExtensions.h"

#include <algorithm>

namespace glimora {

fx::AnimationCurve AudioSourceExtensions::realisticRolloffCurve(float minDistance,
                                                                float maxDistance) {
  // Distances 10 and 110 give a span of 100 and keys at 10, 35 and 110.
  const float span = std::max(maxDistance - minDistance, 0.001f);
  fx::AnimationCurve curve{{minDistance, 1.0f},
                           {minDistance + MIDDLE_FRACTION * span, MIDDLE_VOLUME},
                           {minDistance + span, 0.0f}};
  curve.setFlatTangents(0);
  curve.setFlatTangents(2);
  curve.smoothTangents(1, MIDDLE_SMOOTHING);
  return curve;
}

void AudioSourceExtensions::RealisticRolloff(fx::AudioSource& source) {
  source.setRolloffMode(fx::RolloffMode::Custom);
  // The keys are worked out from the distances held at this moment, so set those before the call.
  source.setCustomRolloffCurve(realisticRolloffCurve(source.minDistance(), source.maxDistance()));
  source.setDopplerLevel(0.0f);
  source.setSpread(SPREAD_DEGREES);
}

}  // namespace glimora
