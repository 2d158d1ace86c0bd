// The steps every bomb takes, shared by the bombs the game places (Bomb, BombGroundCrack) and
// the stand-alone ones the fire buttons drive (Bomb_Firework, Bomb_GroundCrack,
// Bomb_Shockwave). Each bomb class keeps its own fields under its own names; these templates
// work on whichever class they are given:
//   - the body is `Dynamite` or, on the stand-alone bombs, `Bomb`;
//   - a class with `groundSlamAudio` also slams, quakes and shatters the ground.
//
// The flags are floats tested against 1 (1 means set), as the bombs' templates carry them.
// Main thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "crackers/CrackerParts.h"
#include "platform/engine/Input.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Renderer.h"

namespace glimora::crackers::bomb {

// Burning progress per second, in fuse-texture widths.
inline constexpr float FUSE_RATE = 0.11f;
// Progress at which the fuse has burnt down.
inline constexpr float FUSE_END = 0.43f;
// Progress a reset leaves behind: past the end, so a fuse still burning stops at its next step.
inline constexpr float FUSE_SPENT = 0.5f;

template <class B>
concept CracksGround = requires(B& b) {
  b.groundSlamAudio;
};

template <class B>
engine::Handle<engine::SceneObject>& body(B& b) {
  if constexpr (requires { b.Dynamite; }) {
    return b.Dynamite;
  } else {
    return b.Bomb;
  }
}

template <class B>
constexpr const char* bodyName() {
  if constexpr (requires(B & b) { b.Dynamite; }) {
    return "Dynamite";
  } else {
    return "Bomb";
  }
}

inline void setFuseOffset(const engine::Handle<engine::SceneObject>& fuse, float offset) {
  if (auto* obj = fuse.get()) {
    if (auto* r = obj->getComponent<fx::Renderer>())
      r->material().setMainTextureOffset({offset, 0});
  }
}

// Every frame, lit or not: the fuse light flickers between 0.2 and 0.4.
template <class B>
void flicker(B& b) {
  b.fuselightintensity = engine::Random::range(0.2f, 0.4f);
  setIntensity(b.FuseLight, b.fuselightintensity);
}

// The fuse: one step a frame, the first at once. Progress grows with the frame's duration, so
// the burn lasts FUSE_END / FUSE_RATE seconds (about 3.9) at any frame rate.
template <class B>
engine::Routine fuse(B& b) {
  while (b.offset < FUSE_END) {
    b.offset += static_cast<float>(engine::Time::deltaTime()) * FUSE_RATE;
    setFuseOffset(b.FuseObject, b.offset);
    b.fuseLit = 1.0f;
    co_await engine::nextFrame();
  }
  if (b.explodehalt != 1.0f) b.explodeset = 1.0f;
  b.offset = 0.0f;
}

// Lights the fuse unless the bomb is barred or already lit.
template <class B>
void lightFuse(B& b) {
  if (b.nobomb == 1.0f || b.fuseLit == 1.0f) return;
  b.offset = 0.0f;
  b.startRoutine("Fuse", b.Fuse());
  setShown(b.FuseCentre, true);
  b.explodeset = 0.0f;
  b.explodehalt = 0.0f;
}

// The flash: jumps to fadeStart and falls linearly to fadeEnd over fadeTime seconds, one step
// a frame (the first at once); then `callback`, if any.
template <class B>
engine::Routine fadeLight(B& b, std::function<void()> callback) {
  while (b.t < b.fadeTime) {
    b.t += static_cast<float>(engine::Time::deltaTime());
    const float k = b.fadeTime > 0.0f ? std::clamp(b.t / b.fadeTime, 0.0f, 1.0f) : 1.0f;
    setIntensity(b.ExplodeLight, b.fadeStart + (b.fadeEnd - b.fadeStart) * k);
    co_await engine::nextFrame();
  }
  b.t = 0.0f;
  if (callback) callback();
}

template <class B>
void explode(B& b, std::function<void()> afterFlash) {
  setShown(b.explosionFX, true);
  setShown(b.FuseCentre, false);
  setShown(body(b), false);
  b.explodeset = 0.0f;
  b.startRoutine("FadeLight", b.FadeLight(std::move(afterFlash)));
  if constexpr (CracksGround<B>) {
    playNow(b.groundSlamAudio);
    if (auto* quake = b.animQuake.get()) {
      if (auto* state = quake->state("Quake")) state->speed = 1.0f;
    }
    if (auto* shatter = b.groundShatterAnim.get()) {
      if (auto* anim = shatter->template getComponent<fx::Animation>()) anim->play();
    }
    setShown(b.groundSlamFX, true);
  }
}

// Back to unlit. The stand-alone bombs keep their explosion effect on (`hideExplosion` false).
template <class B>
void reset(B& b, bool hideExplosion) {
  if (hideExplosion) setShown(b.explosionFX, false);
  b.offset = FUSE_SPENT;
  b.explodeset = 0.0f;
  b.explodehalt = 1.0f;
  setShown(body(b), true);
  setShown(b.FuseObject, true);
  setShown(b.FuseCentre, false);
  b.fuselightintensity = 0.0f;
  setFuseOffset(b.FuseObject, 0.0f);
  setIntensity(b.ExplodeLight, 0.0f);
  b.nobomb = 0.0f;
  b.fuseLit = 0.0f;
}

template <class B>
void firstRun(B& b, std::string_view className) {
  if constexpr (CracksGround<B>) {
    reportMissingParts(b, className,
                       {{"FuseCentre", b.FuseCentre.alive()},
                        {"FuseLight", b.FuseLight.alive()},
                        {bodyName<B>(), body(b).alive()},
                        {"FuseObject", b.FuseObject.alive()},
                        {"ExplodeLight", b.ExplodeLight.alive()},
                        {"explosionFX", b.explosionFX.alive()},
                        {"groundSlamFX", b.groundSlamFX.alive()},
                        {"groundShatterAnim", b.groundShatterAnim.alive()},
                        {"groundSlamAudio", b.groundSlamAudio.alive()}});
  } else {
    reportMissingParts(b, className,
                       {{"FuseCentre", b.FuseCentre.alive()},
                        {"FuseLight", b.FuseLight.alive()},
                        {bodyName<B>(), body(b).alive()},
                        {"FuseObject", b.FuseObject.alive()},
                        {"ExplodeLight", b.ExplodeLight.alive()},
                        {"explosionFX", b.explosionFX.alive()}});
  }
  setIntensity(b.ExplodeLight, 0.0f);
  setShown(b.explosionFX, false);
  if constexpr (CracksGround<B>) {
    if (auto* shatter = b.groundShatterAnim.get()) {
      if (auto* anim = shatter->template getComponent<fx::Animation>()) {
        b.animQuake = anim->template handleAs<fx::Animation>();
      }
    }
  }
}

// The frame of a stand-alone bomb: the primary fire button lights it (unless refused), the
// secondary resets it, then the fuse light flickers and a due explosion goes off.
template <class B>
void driveByFireButtons(B& b) {
  if (engine::Input::getButtonDown("Fire1") && b.nobomb != 1.0f && b.fuseLit != 1.0f)
    b.LightsFuse();
  if (engine::Input::getButtonDown("Fire2")) b.ResetBomb();
  flicker(b);
  if (b.explodeset == 1.0f) b.Explosion();
}

}  // namespace glimora::crackers::bomb
