// The ground-crack bomb: a Bomb whose explosion also slams the ground, plays the "Quake" speed
// of the shattering ground and its shatter animation, and sounds the slam. Same fuse, flash
// and end report as Bomb. Main thread only.
#pragma once

#include <functional>

#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"

namespace glimora {

class BombGroundCrack : public engine::Component, public ICrackers {
 public:
  // Parts and state as on Bomb.
  engine::Handle<engine::SceneObject> FuseCentre;
  engine::Handle<fx::Light> FuseLight;
  engine::Handle<engine::SceneObject> Dynamite;
  engine::Handle<engine::SceneObject> FuseObject;
  engine::Handle<fx::Light> ExplodeLight;
  engine::Handle<engine::SceneObject> explosionFX;
  float offset = 0.0f;
  float fuselightintensity = 0.4f;
  float explodeset = 0.0f;
  float explodehalt = 0.0f;
  float nobomb = 0.0f;
  float fadeStart = 3.5f;
  float fadeEnd = 0.0f;
  float fadeTime = 1.0f;
  float t = 0.0f;
  float fuseLit = 0.0f;
  // The ground crack.
  engine::Handle<engine::SceneObject> groundSlamFX;       // switched on at the explosion
  engine::Handle<engine::SceneObject> groundShatterAnim;  // carries an Animation with "Quake"
  engine::Handle<fx::AudioSource> groundSlamAudio;
  engine::Handle<fx::Animation> animQuake;  // taken from groundShatterAnim at first run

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
