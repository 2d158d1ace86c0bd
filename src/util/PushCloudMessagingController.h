// Registers the app with the push-messaging service 5 s after it first runs, so messages
// sent from the cloud console reach the phone. The registration token is neither stored,
// sent anywhere nor logged; a received message is logged with its sender. The first controller
// of a run registers and survives scene loads, so its subscriptions last for the run.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/cloud/PushMessaging.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace glimora {

class PushCloudMessagingController : public engine::Component {
 public:
  static constexpr double REGISTRATION_DELAY = 5.0;

  void InitializeCM();
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const cloud::PushMessage& message);

 protected:
  void onFirstRun() override;

 private:
  engine::Connection token_;
  engine::Connection message_;
  bool subscribed_ = false;
};

}  // namespace glimora
