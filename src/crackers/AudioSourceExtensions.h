// The distance roll-off of far-away bangs: full volume up to the minimum distance, about a
// third of it a quarter of the way to the maximum, silence at the maximum, along a smooth
// curve. Loud near the burst, fading fast, as a real bang does outdoors. Main thread only.
#pragma once

#include "platform/fx/AnimationCurve.h"
#include "platform/fx/AudioSource.h"

namespace glimora {

class AudioSourceExtensions {
 public:
  static constexpr float MIDDLE_FRACTION = 0.25f;  // of the way from min to max
  static constexpr float MIDDLE_VOLUME = 0.35f;
  static constexpr float MIDDLE_SMOOTHING = 0.025f;  // tangent weight of the middle key
  static constexpr float SPREAD_DEGREES = 60.0f;

  // The curve for `minDistance` and `maxDistance` (metres): keys (min, 1),
  // (min + 0.25 (max - min), 0.35) and (max, 0); the end keys are level, the middle one
  // smoothed. A maximum at or below the minimum is taken as 1 mm above it, so the keys stay
  // apart and the sound still ends at the maximum.
  static fx::AnimationCurve realisticRolloffCurve(float minDistance, float maxDistance);

  // Gives `source` that curve for its own distances (custom roll-off), no Doppler shift and a
  // spread of 60 degrees.
  static void RealisticRolloff(fx::AudioSource& source);
};

}  // namespace glimora
