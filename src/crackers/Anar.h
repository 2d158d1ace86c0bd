// The anar, the ground fountain. Lit, it waits a frame, starts its ignition sound 0.1 s later
// on the audio clock with the fountain sound right behind it, erupts 0.3 s after that, plays
// `fireworkDuration` seconds at full strength, weakens for 1.5 s, dies with its end sound and,
// 1 s later, reports its end to the firework manager: F + 2.8 s and one frame after the light.
// A start request during a show is ignored. The show is a timed routine owned by this
// component. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Anar : public crackers::PlacedFountain<Anar>,
             public crackers::FountainFields,
             public crackers::FountainSparks {
 public:
  static constexpr const char* CLASS_NAME = "Anar";
};

}  // namespace glimora
