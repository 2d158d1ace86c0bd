/*
 * Polls the device's location service and turns its text answers into NativeControl's GPS_STATUS.
 * The receiver goes in before the first check so that its answer has somewhere to arrive; later
 * answers take the same path through OnLocationMessage.
 */
#include "video/SolutionManager.h"

#include "platform/engine/Log.h"
#include "video/NativeControl.h"

namespace glimora {

void SolutionManager::onFirstRun() {
  auto self = handleAs<SolutionManager>();
  NativeControl::Instance().setReceiver([self](const std::string& message) {
    // The handle yields null once the component is gone, so a late answer is dropped.
    if (SolutionManager* me = self.get()) me->OnLocationMessage(message);
  });
  NativeControl::Instance().CheckLocationService();
  invokeRepeating("CheckLocationService", CHECK_INTERVAL, CHECK_INTERVAL,
                  [] { NativeControl::Instance().CheckLocationService(); });
}

void SolutionManager::onDestroyed() {
  NativeControl::Instance().setReceiver({});
}

void SolutionManager::OnLocationMessage(const std::string& message) {
  NativeControl& native = NativeControl::Instance();
  if (message == "start") {
    native.GPS_STATUS = true;
    native.ShowToast("GPS Start", ToastLenght::LENGTH_LONG);
  } else if (message == "stop") {
    native.GPS_STATUS = false;
    native.CheckLocationService();
  } else if (message == "true") {
    native.GPS_STATUS = true;
  } else if (message == "false") {
    native.GPS_STATUS = false;
  } else {
    engine::Log::line("SolutionManager: an unknown location answer '" + message + "'");
  }
}

}  // namespace glimora
