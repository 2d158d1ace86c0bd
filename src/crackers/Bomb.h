// The ground bomb: lit, its fuse burns down for about 3.9 s, then it explodes with a flash that
// fades over one second, after which it reports its end to the firework manager.
//
// The object template wires the parts below and tunes nothing else: the explosion effect's
// particle systems and sound come with `explosionFX`. Per-frame work (the fuse light's flicker
// and the explosion check) runs in onUpdate, like any game component's; the fuse and the flash
// are timed routines owned by this component, so they die with it. Main thread only.
#pragma once

#include "crackers/PlacedCrackers.h"

namespace glimora {

class Bomb : public crackers::PlacedBomb<Bomb> {
 public:
  static constexpr const char* CLASS_NAME = "Bomb";
};

}  // namespace glimora
