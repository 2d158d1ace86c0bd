// The chakri, the spinning ground wheel. Lit, it waits a frame, starts its ignition sound
// 0.1 s later on the audio clock with the burning sound right behind it, lights the wheel,
// ramps its glow up over 101 frames, burns `fireworkDuration` seconds at full light, then stops
// its sparks, plays the dying sound, puts the light out and, 0.1 s later, reports its end to
// the firework manager.
//
// The spin, sparks and smoke are the effect objects' own particle systems and animations; the
// behaviour never turns the wheel. The flicker runs in onUpdate; the show is a timed routine
// owned by this component. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Chakri : public crackers::PlacedWheel<Chakri>, public crackers::WheelSounds {
 public:
  static constexpr const char* CLASS_NAME = "Chakri";
};

}  // namespace glimora
