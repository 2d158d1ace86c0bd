// Starts a particle system after a wait: at once when `playOnAwake`, else `waitTime` seconds
// after the component first runs; a system already playing is left alone.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class PlayRocket : public engine::Component {
 public:
  bool playOnAwake = true;
  float waitTime = 0.0f;
  engine::Handle<fx::ParticleSystem> particleSystemComponent;

 protected:
  void onFirstRun() override;

 private:
  engine::Routine playAfter(float seconds);
};

}  // namespace glimora
