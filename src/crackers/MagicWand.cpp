/*
 * Runs a wand shot from the tap to the end report, and holds the shot steps and the light fade
 * that MagicWandFX uses too. StartFireworks leads through RestartMagicWand to the FireWand
 * routine, which opens the shot with beginShot, starts two fades beside itself, waits and closes
 * with endShot. The flag wandMagicActive, set by beginShot and cleared by endShot, marks the time
 * in which further taps are dropped.
 */
#include "crackers/MagicWand.h"

#include <algorithm>

#include "crackers/CrackerParts.h"
#include "platform/engine/Time.h"
#include "play/ARFireworksManager.h"

namespace glimora {

namespace crackers {

engine::Routine fadeLightToZero(engine::Handle<fx::Light> light, float start, double seconds) {
  const double began = engine::Time::time();
  while (true) {
    const double t = engine::Time::time() - began;
    // The clamp keeps a late frame from driving the intensity below 0. From a start of 4 over 0.5
    // s, the value at 0.125 s is 4 - 4 * 0.25 = 3.
    const float fraction = static_cast<float>(std::clamp(t / seconds, 0.0, 1.0));
    if (auto* l = light.get()) l->setIntensity(start + (0.0f - start) * fraction);
    // Tested after the write, so the closing value reaches the light before the routine ends; the
    // tolerance accepts a frame that lands a rounding error short of the end.
    if (t + engine::Time::EPSILON >= seconds) co_return;
    co_await engine::nextFrame();
  }
}

engine::Handle<fx::Animation> animationOn(const engine::Handle<engine::SceneObject>& node) {
  auto* anim = node ? node->getComponent<fx::Animation>() : nullptr;
  return anim ? anim->handleAs<fx::Animation>() : engine::Handle<fx::Animation>{};
}

void setClipSpeed(const engine::Handle<fx::Animation>& player, const char* clip, float speed) {
  if (!player) return;
  if (auto* state = player->state(clip)) state->speed = speed;
}

void returnEffect(const engine::Handle<engine::SceneObject>& effect,
                  const engine::Handle<engine::SceneObject>& holder,
                  const engine::Handle<engine::SceneObject>& restNode) {
  auto* fx = effect.get();
  if (!fx) return;
  // Parent first, pose second, so the rest node's pose has the last word over whatever reparenting
  // did. Without a rest node the effect is still reparented and hidden.
  if (auto* h = holder.get()) fx->transform().setParent(&h->transform(), true);
  if (auto* rest = restNode.get()) {
    fx->transform().setPosition(rest->transform().position());
    fx->transform().setEulerAngles(rest->transform().eulerAnglesWorld());
  }
  fx->setActive(false);
}

namespace wand {

void setUp(WandFields& w) {
  setShown(w.wand_FX, false);
  w.animA = animationOn(w.spiralAnimNode);
  w.animB = animationOn(w.fireBoltAnimNode);
  setClipSpeed(w.animA, "spiral", WandFields::ANIMATION_SPEED);
  setClipSpeed(w.animB, "firebolt", WandFields::ANIMATION_SPEED);
}

void beginShot(WandFields& w) {
  w.wandMagicActive = true;
  if (auto* fx = w.wand_FX.get()) {
    fx->setActive(true);
    // Without a parent the effect no longer follows the wand; returnEffect undoes this at the end
    // of the shot.
    fx->transform().setParent(nullptr, true);
  }
  setClipSpeed(w.animA, "spiral", WandFields::ANIMATION_SPEED);
  setClipSpeed(w.animB, "firebolt", WandFields::ANIMATION_SPEED);
}

void endShot(WandFields& w) {
  returnEffect(w.wand_FX, w.wandParent, w.wand_FX_LocationNode);
  w.wandMagicActive = false;
}

}  // namespace wand
}  // namespace crackers

void MagicWand::onFirstRun() {
  crackers::wand::setUp(*this);
}

void MagicWand::StartFireworks() {
  RestartMagicWand();
}

void MagicWand::RestartMagicWand() {
  if (wandMagicActive) return;
  // The flag clears one frame before the report, so a tap in that frame gets here and stops the
  // earlier routine before its action runs; the new shot then makes the report.
  stopRoutine(magicWandCoroutine);
  magicWandCoroutine =
      startRoutine("FireWand", FireWand([] { ARFireworksManager::FireworkEndedCallback(); }));
}

engine::Routine MagicWand::FireWand(std::function<void()> action) {
  crackers::wand::beginShot(*this);
  for (auto* player : {animA.get(), animB.get()}) {
    if (!player) continue;
    // Stopped first so that a clip still running starts over from its beginning.
    if (player->isPlaying()) player->stop();
    player->play();
  }
  // A fade left from an earlier shot would write to the same light as the new one.
  stopRoutine(fireBoltFadeLightCoroutine);
  fireBoltFadeLightCoroutine = startRoutine("FireBoltFadeLight", FireBoltFadeLight());
  stopRoutine(wandFireFadeLightCoroutine);
  wandFireFadeLightCoroutine = startRoutine("WandFireFadeLight", WandFireFadeLight());
  co_await engine::wait(SHOT_SECONDS);

  crackers::wand::endShot(*this);
  co_await engine::nextFrame();

  if (action) action();
}

engine::Routine MagicWand::FireBoltFadeLight() {
  return crackers::fadeLightToZero(fireBoltLight, FIRE_BOLT_FLASH, FADE_SECONDS);
}

engine::Routine MagicWand::WandFireFadeLight() {
  return crackers::fadeLightToZero(wandFireLight, WAND_FIRE_FLASH, FADE_SECONDS);
}

}  // namespace glimora
