/*
 * Simulates registration with a push service and hands messages to subscribers. The first
 * subscription to either event posts a task that creates the token and raises it, and deliver
 * posts one task per message. Every posted task carries the generation it was made in, and reset
 * moves that number on, so work queued before a reset ends without effect.
 */
#include "platform/cloud/PushMessaging.h"

#include <cstdint>
#include <memory>
#include <random>

#include "platform/engine/MainThread.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {
namespace {

struct State {
  PushMessaging::TokenReceived tokenReceived;
  PushMessaging::MessageReceived messageReceived;
  bool registering = false;
  bool registered = false;
  std::string token;
  std::uint64_t generation = 0;
};

State& st() {
  static State s;
  return s;
}

engine::StaticsReset resetPush{"PushMessaging", [] { PushMessaging::reset(); }};

// Unpredictable, and drawn outside the game's seeded random numbers so registering does not
// change a scripted run.
std::string newToken() {
  // Each digit carries 4 bits, so 64 of them make a 256-bit token.
  static const char* HEX = "0123456789abcdef";
  std::random_device device;
  std::string token;
  for (int i = 0; i < 64; ++i)
    token += HEX[device() % 16];
  return token;
}

void startRegistration() {
  auto& s = st();
  // Covers both a task still queued and one already done, so two subscriptions in the same frame
  // yield one token.
  if (s.registering || s.registered) return;
  s.registering = true;
  const std::uint64_t gen = s.generation;
  engine::MainThread::post([gen] {
    auto& s = st();
    if (gen != s.generation) return;
    s.registering = false;
    // The state is complete before the event is raised, so a token handler that asks registered()
    // gets true.
    s.registered = true;
    s.token = newToken();
    engine::Trace::emit("notification", {{"op", "push_registered"}});
    s.tokenReceived.raise(s.token);
  });
}

}  // namespace

engine::Connection PushMessaging::subscribeTokenReceived(
    std::function<void(const std::string&)> handler) {
  // Connected before registration starts, so this handler is in place when the token is raised.
  engine::Connection c = st().tokenReceived.connect(std::move(handler));
  startRegistration();
  return c;
}

engine::Connection PushMessaging::subscribeMessageReceived(
    std::function<void(const PushMessage&)> handler) {
  engine::Connection c = st().messageReceived.connect(std::move(handler));
  startRegistration();
  return c;
}

bool PushMessaging::registered() {
  return st().registered;
}

void PushMessaging::deliver(PushMessage message) {
  const std::uint64_t gen = st().generation;
  engine::MainThread::post([gen, message = std::move(message)] {
    auto& s = st();
    if (gen != s.generation) return;
    // The trace carries sender, title and body; the message's data map is left out of it.
    engine::Trace::emit("notification", {{"op", "push_received"},
                                         {"from", message.from},
                                         {"title", message.title},
                                         {"body", message.body}});
    s.messageReceived.raise(message);
  });
}

void PushMessaging::reset() {
  auto& s = st();
  ++s.generation;
  s.tokenReceived.clear();
  s.messageReceived.clear();
  s.registering = false;
  s.registered = false;
  s.token.clear();
}

}  // namespace glimora::cloud
