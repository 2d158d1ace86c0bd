// The push-messaging service: registers the app so that messages sent from the cloud console
// reach it, and hands received messages to the app.
//
// Subscribing to either event starts the registration (once per run); the registration
// token arrives on the main thread in a later frame. The token identifies this installation
// to the sender and is treated as a secret: it is never logged or traced here. Messages are
// delivered by `deliver` (the network side; the scenario step "push_message") on the main
// thread in a later frame, to the subscribers of that moment.
//
// Trace: {"k": "notification", "op": "push_registered"} when registration completes, and
// {"op": "push_received", "from", "title", "body"} for each message.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/engine/Event.h"

namespace glimora::cloud {

struct PushMessage {
  std::string from;  // the sender
  std::string title;
  std::string body;
  std::map<std::string, std::string> data;
};

class PushMessaging {
 public:
  using TokenReceived = engine::Event<const std::string&>;
  using MessageReceived = engine::Event<const PushMessage&>;

  // Subscribing starts the registration. Keep the connections for as long as the handlers
  // may run.
  [[nodiscard]] static engine::Connection subscribeTokenReceived(
      std::function<void(const std::string&)> handler);
  [[nodiscard]] static engine::Connection subscribeMessageReceived(
      std::function<void(const PushMessage&)> handler);

  static bool registered();

  // A message arriving from the network.
  static void deliver(PushMessage message);

  // Forgets the registration and every subscriber (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::cloud
