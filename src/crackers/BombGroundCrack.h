// The ground-crack bomb: a Bomb whose explosion also slams the ground, plays the "Quake" speed
// of the shattering ground and its shatter animation, and sounds the slam. Same fuse, flash
// and end report as Bomb. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"

namespace glimora {

class BombGroundCrack : public engine::Component,
                        public ICrackers,
                        public crackers::BombFields,
                        public crackers::GroundCrackFields {
 public:
  engine::Handle<engine::SceneObject> Dynamite;

  void StartFireworks() override;
  void StartBomb();
  void LightsFuse();
  engine::Routine Fuse();
  void Explosion();
  engine::Routine FadeLight(std::function<void()> callback);
  void ResetBomb();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
