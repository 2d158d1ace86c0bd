// The parts and state that the crackers of one family share, wired by their object templates.
//
// The game names every bomb, wheel, fountain and wand as its own class, and several of them differ
// only in their templates or in one extra part. Each named class derives from the field blocks
// of its family and adds what is its own; the shared steps that work on these fields are in
// BombSteps.h, WheelShow.h, FountainShow.h and MagicWand.h. Main thread only.
#pragma once

#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora::crackers {

// A bomb's fuse and flash (its body is `Dynamite` on the placed bombs, `Bomb` on the stand-alone
// ones). The flags are floats: 1 is set, anything else is clear.
struct BombFields {
  engine::Handle<engine::SceneObject> FuseCentre;   // glowing fuse tip: on while burning
  engine::Handle<fx::Light> FuseLight;              // flickers every frame
  engine::Handle<engine::SceneObject> FuseObject;   // the cord; its renderer's "_MainTex" scrolls
  engine::Handle<fx::Light> ExplodeLight;           // the flash
  engine::Handle<engine::SceneObject> explosionFX;  // hidden until the explosion
  float offset = 0.0f;  // fuse progress and texture offset; burnt down at 0.43
  float fuselightintensity = 0.4f;
  float explodeset = 0.0f;   // the explosion is due (checked each frame)
  float explodehalt = 0.0f;  // the end of the fuse must not explode (after a reset)
  float nobomb = 0.0f;       // lighting refused
  float fadeStart = 3.5f;
  float fadeEnd = 0.0f;
  float fadeTime = 1.0f;  // seconds
  float t = 0.0f;         // seconds into the fade
  float fuseLit = 0.0f;   // lighting refused until a reset
};

// What a ground-crack bomb adds: the explosion also slams, quakes and shatters the ground.
struct GroundCrackFields {
  engine::Handle<engine::SceneObject> groundSlamFX;       // switched on at the explosion
  engine::Handle<engine::SceneObject> groundShatterAnim;  // carries an Animation with "Quake"
  engine::Handle<fx::AudioSource> groundSlamAudio;
  engine::Handle<fx::Animation> animQuake;  // taken from groundShatterAnim at first run
};

// A spinning wheel's effect and state (its glow light is `lightComponent` on the placed wheels,
// `light` on the stand-alone ones).
struct WheelFields {
  engine::Handle<engine::SceneObject> fireworkFX;  // the burning wheel; on starts its systems
  engine::Handle<engine::SceneObject> sideGlow;    // on while at full light
  int fireworkDuration = 0;                        // seconds at full light
  float baseIntensity = 0.0f;                      // climbs to about 1.01 and stays there
  bool fireworkLit = false;                        // drives the flicker
  // Stopped at the end of the burn, in this order (a `sparklesB` goes after extra_Streaks).
  engine::Handle<fx::ParticleSystem> sparkStreaksA, sparkStreaksB, spark_Balls_Continuous,
      spark_Balls_Pulse, extra_Streaks, smoke, spark_Balls_Explode;
};

// A wheel's three sounds (the fire tornado has one of its own instead).
struct WheelSounds {
  engine::Handle<fx::AudioSource> chakriStartAudio;   // ignition
  engine::Handle<fx::AudioSource> chakriMiddleAudio;  // burning; loops if its source does
  engine::Handle<fx::AudioSource> chakriEndAudio;     // dying
};

// A fountain's effect, light and sounds.
struct FountainFields {
  engine::Handle<fx::Light> light;                 // part of the template; the show leaves it alone
  engine::Handle<engine::SceneObject> fireworkFX;  // the fountain; on starts its systems
  engine::Handle<engine::SceneObject> fireworkLight;  // on while at full strength
  int fireworkDuration = 0;                           // seconds at full strength
  engine::Handle<fx::AudioSource> anarStartAudio;     // ignition
  engine::Handle<fx::AudioSource> anarMiddleAudio;    // the fountain; loops if its source does
  engine::Handle<fx::AudioSource> anarEndAudio;       // dying
};

// The sparks of a plain fountain, stopped as it dies in this order (a `sparklesB` first);
// centreSparks already as it weakens.
struct FountainSparks {
  engine::Handle<fx::ParticleSystem> sparkStreaks, smoke, sparkles, centreSparks;
};

// The magic fountain's effects, stopped as it dies in this order, and its closing burst.
struct MagicFountainFields {
  engine::Handle<engine::SceneObject> endExplode;
  engine::Handle<fx::ParticleSystem> magicEnergy, smoke, sparksA, sparksB, sparkles, sparklesB,
      electricity;
};

// A magic wand's shot: a spiral and a fire bolt (the template's animation clips "spiral" and
// "firebolt", played at five times their authored speed) with two fading flashes.
struct WandFields {
  static constexpr float ANIMATION_SPEED = 5.0f;
  static constexpr double SHOT_SECONDS = 2.8;
  static constexpr double FADE_SECONDS = 0.5;
  static constexpr float FIRE_BOLT_FLASH = 4.0f;
  static constexpr float WAND_FIRE_FLASH = 5.0f;

  engine::Handle<engine::SceneObject> wand_FX;               // the whole effect; hidden when idle
  engine::Handle<engine::SceneObject> spiralAnimNode;        // its Animation holds "spiral"
  engine::Handle<engine::SceneObject> fireBoltAnimNode;      // its Animation holds "firebolt"
  engine::Handle<engine::SceneObject> wandParent;            // where the effect rests when idle
  engine::Handle<engine::SceneObject> wand_FX_LocationNode;  // its rest pose on the wand
  engine::Handle<fx::Light> fireBoltLight;
  engine::Handle<fx::Light> wandFireLight;
  // Taken from the two nodes at first run.
  engine::Handle<fx::Animation> animA;
  engine::Handle<fx::Animation> animB;
  bool wandMagicActive = false;  // a shot plays
};

}  // namespace glimora::crackers
