/*
 * Plays the clip from two clocks: `timer` counts up to `waitTime` and `loopTime` counts down to
 * zero, and a timed play needs both. Each play then either restarts the countdown or removes the
 * component.
 */
#include "crackers/SoundPlayTime.h"

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace glimora {

void SoundPlayTime::onFirstRun() {
  loopTime = loopWaitTime;
  auto* source = getComponent<fx::AudioSource>();
  if (!source) {
    engine::Log::line("SoundPlayTime on '" + object().path() + "' has no sound source to play");
  }
  audioSource = source ? source->handleAs<fx::AudioSource>() : engine::Handle<fx::AudioSource>{};
  if (source) source->setPlayOnAwake(playOnAwake);
  if (playOnAwake) {
    playClip();
    if (!loopCheck) scene().destroy(*this);
  } else {
    // Nothing has played yet, so no repeat gap applies and only `waitTime` delays the first play.
    loopTime = 0.0f;
  }
}

void SoundPlayTime::onUpdate() {
  // Removing itself takes effect at the end of the frame; nothing more may play before then.
  if (destroyRequested()) return;
  const auto dt = static_cast<float>(engine::Time::deltaTime());
  loopTime -= dt;
  timer += dt;
  // After a play at first run, `waitTime` still counts: with 1 s and a `loopWaitTime` of 0.5 s,
  // the second play comes at about 1 s and later ones 0.5 s apart.
  if (timer >= waitTime && loopTime <= 0.0f) {
    playClip();
    loopTime = loopWaitTime;
    if (!loopCheck) scene().destroy(*this);
  }
}

void SoundPlayTime::playClip() {
  auto* source = audioSource.get();
  if (!source) return;
  source->setClip(sound01);
  source->play();
}

}  // namespace glimora
