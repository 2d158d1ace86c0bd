// The playback state of one clip on an animation player: its speed, time and whether it plays.
// Change `speed` and `time` freely; the next frame uses them.
#pragma once

#include <memory>
#include <string>

#include "platform/fx/AnimationClip.h"

namespace glimora::fx {

struct AnimationState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  float speed = 1.0f;                  // playback speed factor; negative plays backwards
  float time = 0.0f;                   // seconds since the clip's start, unwrapped
  WrapMode wrapMode = WrapMode::Once;  // the clip's, when added
  bool playing = false;

  float length() const { return clip ? clip->length() : 0.0f; }
  float normalizedTime() const {
    const float len = length();
    return len > 0.0f ? time / len : 0.0f;
  }
};

}  // namespace glimora::fx
