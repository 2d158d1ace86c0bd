// Keeps `NativeControl::GPS_STATUS` up to date: checks the location service when it first
// runs and every 5 s, and handles the activity's answers: "start" (switched on: a long toast
// "GPS Start"), "stop" (switched off: check again), "true" and "false". Main thread only.
#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace glimora {

class SolutionManager : public engine::Component {
 public:
  static constexpr double CHECK_INTERVAL = 5.0;

  // The activity's text answer.
  void OnLocationMessage(const std::string& message);

 protected:
  void onFirstRun() override;
  void onDestroyed() override;
};

}  // namespace glimora
