// A timed player for the sound source on its own object: plays `sound01` at once (with
// `playOnAwake`) or `waitTime` seconds after the component first runs, and with `loopCheck`
// again every `loopWaitTime` seconds. Without `loopCheck` it removes itself after its play,
// leaving the sound to finish. Per-frame work is onUpdate. Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"

namespace glimora {

class SoundPlayTime : public engine::Component {
 public:
  bool playOnAwake = false;
  bool loopCheck = false;     // repeat
  float timer = 0.0f;         // seconds since first run
  float waitTime = 1.0f;      // seconds before the first timed play
  float loopTime = 0.0f;      // countdown to the next repeat
  float loopWaitTime = 0.0f;  // seconds between repeats
  std::shared_ptr<fx::AudioClip> sound01;
  engine::Handle<fx::AudioSource> audioSource;  // on the same object, taken at first run

 protected:
  void onFirstRun() override;
  void onUpdate() override;

 private:
  void playClip();
};

}  // namespace glimora
