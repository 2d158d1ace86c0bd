// The ground bomb: lit, its fuse burns down for about 3.9 s, then it explodes with a flash that
// fades over one second, after which it reports its end to the firework manager.
//
// The object template wires the parts below and tunes nothing else: the explosion effect's
// particle systems and sound come with `explosionFX`. Per-frame work (the fuse light's flicker
// and the explosion check) runs in onUpdate, like any game component's; the fuse and the flash
// are timed routines owned by this component, so they die with it. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Light.h"

namespace glimora {

class Bomb : public engine::Component, public ICrackers, public crackers::BombFields {
 public:
  engine::Handle<engine::SceneObject> Dynamite;  // the body: gone at the explosion

  // Lights the fuse (the cracker contract).
  void StartFireworks() override;
  void StartBomb();
  // Does nothing while `nobomb` or `fuseLit` is 1.
  void LightsFuse();
  engine::Routine Fuse();
  void Explosion();
  // Fades the flash, then calls `callback` if given.
  engine::Routine FadeLight(std::function<void()> callback);
  // Back to unlit and lightable; a burning fuse ends without exploding, a running fade goes on.
  void ResetBomb();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
