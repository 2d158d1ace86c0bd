#include "util/PushCloudMessagingController.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"

namespace glimora {

namespace {

// The controller that registered this run; later ones (the home scene entered again) stay idle.
engine::Handle<PushCloudMessagingController> registeredController;

engine::StaticsReset resetPush{"PushCloudMessagingController", [] { registeredController = {}; }};

}  // namespace

void PushCloudMessagingController::onFirstRun() {
  if (registeredController) return;
  registeredController = handleAs<PushCloudMessagingController>();
  // The subscriptions last for the rest of the run, so the controller outlives its scene.
  object().keepOnSceneLoad();
  auto self = handleAs<PushCloudMessagingController>();
  invoke("InitializeCM", REGISTRATION_DELAY, [self] {
    if (auto* c = self.get()) c->InitializeCM();
  });
}

void PushCloudMessagingController::InitializeCM() {
  if (subscribed_) return;  // once per run
  subscribed_ = true;
  auto self = handleAs<PushCloudMessagingController>();
  token_ = cloud::PushMessaging::subscribeTokenReceived([self](const std::string& token) {
    if (auto* c = self.get()) c->OnTokenReceived(token);
  });
  message_ = cloud::PushMessaging::subscribeMessageReceived([self](const cloud::PushMessage& m) {
    if (auto* c = self.get()) c->OnMessageReceived(m);
  });
}

void PushCloudMessagingController::OnTokenReceived(const std::string& token) {
  // The token identifies this installation to anyone who holds it: it stays here.
  (void)token;
}

void PushCloudMessagingController::OnMessageReceived(const cloud::PushMessage& message) {
  engine::Log::line("Received a new message from: " + message.from);
}

}  // namespace glimora
