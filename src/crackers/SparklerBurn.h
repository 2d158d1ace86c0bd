// The burn shared by the hand-held sparkler and its stand-alone variant: both carry the same
// parts under the same names and burn the same way, only at different rates. Main thread only.
#pragma once

#include "crackers/CrackerParts.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Renderer.h"

namespace glimora::crackers::sparkler {

inline constexpr const char* DETAIL_TEXTURE = "_DetailAlbedoMap";
inline constexpr float START_OFFSET = 0.05f;
inline constexpr float BURNT_OFFSET = 0.45f;
inline constexpr float GLOW_FROM_OFFSET = 0.06f;
inline constexpr double IGNITION_SECONDS = 0.4;
inline constexpr float GLOW_STEP = 0.01f;  // per frame, up to full height

inline fx::Animation* animationOf(const engine::Handle<engine::SceneObject>& obj) {
  return obj ? obj->getComponent<fx::Animation>() : nullptr;
}

template <class S>
void halveGlowHeight(S& s) {
  if (auto* g = s.burnGlowTop.get()) {
    g->transform().setLocalScale(g->transform().localScale() * engine::Vec3(1.0f, 0.5f, 1.0f));
  }
}

// A stick at rest: the sparks hidden, the glow at half its height (at first run and after a
// reset).
template <class S>
void rest(S& s) {
  setShown(s.sparklerFX, false);
  halveGlowHeight(s);
}

// `offset` and both coordinates of the stick's detail-texture offset.
template <class S>
void setBurnOffset(S& s, float value) {
  s.offset = value;
  if (auto* stick = s.sparklerMesh.get()) {
    if (auto* r = stick->template getComponent<fx::Renderer>()) {
      r->material().setTextureOffset(DETAIL_TEXTURE, {value, value});
    }
  }
}

// Lighting: burning sparkle, smoke and the stick's animation start.
template <class S>
void ignite(S& s) {
  s.MatchLit = 1;
  setShown(s.sparklerFX, true);
  if (auto* smoke = s.smokeParticles.get()) smoke->play();
  setBurnOffset(s, START_OFFSET);
  if (auto* anim = animationOf(s.sparklerAnim)) anim->play();
}

// One frame of burning down at `rate` (offset per second): past the end the main sparkle goes
// out; past the start the tip glow grows a step a frame to full height.
template <class S>
void burnFrame(S& s, float rate) {
  setBurnOffset(s, s.offset + static_cast<float>(engine::Time::deltaTime()) * rate);
  if (s.offset > BURNT_OFFSET) setShown(s.mainFX, false);
  if (s.offset > GLOW_FROM_OFFSET) {
    if (s.burnGlowScale < 1.0f) s.burnGlowScale += GLOW_STEP;
    if (auto* glow = s.burnGlowTop.get()) {
      glow->transform().setLocalScale({1.0f, s.burnGlowScale, 1.0f});
    }
  }
}

}  // namespace glimora::crackers::sparkler
