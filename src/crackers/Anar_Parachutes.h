// Stand-alone parachute rockets: 1 s after the component first runs both systems play for
// `fireworkDuration` seconds, then stop emitting. Reports to nobody. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Anar_Parachutes : public engine::Component {
 public:
  engine::Handle<fx::ParticleSystem> rocketLaunch;
  engine::Handle<fx::ParticleSystem> launchSparks;
  int fireworkDuration = 0;  // seconds

  engine::Routine fireworkStart();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
