// The stand-alone ground-crack bomb: driven by the fire buttons as Bomb_Firework is, and its
// explosion also slams, quakes and shatters the ground as BombGroundCrack's does. Reports to
// nobody. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"

namespace glimora {

class Bomb_GroundCrack : public engine::Component,
                         public crackers::BombFields,
                         public crackers::GroundCrackFields {
 public:
  engine::Handle<engine::SceneObject> Bomb;  // the body

  void LightsFuse();
  engine::Routine Fuse();
  void Explosion();
  // `callback` is run after the fade if given; the bomb itself passes none.
  engine::Routine FadeLight(std::function<void()> callback = nullptr);
  void ResetBomb();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
