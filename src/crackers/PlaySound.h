// A one-shot player: adds a sound source of its own to its object when created and plays
// `audioClip` on it through PlayAudioOnce, overlapping earlier plays. Meant to be bound to a
// control or an animation event. Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"

namespace glimora {

class PlaySound : public engine::Component {
 public:
  std::shared_ptr<fx::AudioClip> audioClip;
  engine::Handle<fx::AudioSource> audioSource;  // added when created, play-on-awake off

  // Plays `audioClip` once as an extra voice; nothing without a clip.
  void PlayAudioOnce();

 protected:
  void onCreated() override;
};

}  // namespace glimora
