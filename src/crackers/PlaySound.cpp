/*
 * Adds a sound source at creation and plays the clip on it on request. Without a live source a
 * request is silently dropped; without a clip it is logged.
 */
#include "crackers/PlaySound.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

void PlaySound::onCreated() {
  auto& source = object().addComponent<fx::AudioSource>();
  source.setPlayOnAwake(false);
  audioSource = source.handleAs<fx::AudioSource>();
}

void PlaySound::PlayAudioOnce() {
  auto* source = audioSource.get();
  if (!source) return;
  if (!audioClip) {
    engine::Log::line("PlaySound on '" + object().path() + "' has no clip to play");
    return;
  }
  source->playOneShot(audioClip);
}

}  // namespace glimora
