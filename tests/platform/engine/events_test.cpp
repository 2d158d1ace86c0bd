// Class-wide events and the event bus.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"

namespace glimora::engine {
namespace {

// Pins down which listeners hear an event: their order within one raise, the effect of adding or
// removing them mid-raise, and how subscriptions end by id, owner tag, Connection or component.
// The bus test adds delivery keyed by name and payload type, to a component that hears nothing
// while disabled. The last part checks at compile time that a ClassEvent cannot be raised or
// cleared from outside its owner.
TEST(Events, RaiseWithNoListenerDoesNothingAndListenersRunInOrder) {
  Event<int> ev;
  ev.raise(1);
  std::vector<int> got;
  ev.subscribe([&](int v) { got.push_back(v); });
  ev.subscribe([&](int v) { got.push_back(v * 10); });
  ev.raise(2);
  EXPECT_EQ(got, (std::vector<int>{2, 20}));
}

TEST(Events, ARemovalDuringARaiseIsAtOnceAndASubscriptionWaitsForTheNextRaise) {
  Event<> ev;
  std::vector<std::string> got;
  std::uint64_t second = 0;
  ev.subscribe([&] {
    got.push_back("first");
    // The lambda holds second by reference, so at raise time it reads the id assigned further
    // down, not the initial 0. Each raise also subscribes one more "added" listener, and the one
    // added during the second raise is not heard in it.
    ev.unsubscribe(second);
    ev.subscribe([&] { got.push_back("added"); });
  });
  second = ev.subscribe([&] { got.push_back("second"); });
  ev.raise();
  EXPECT_EQ(got, (std::vector<std::string>{"first"}));
  got.clear();
  ev.raise();
  EXPECT_EQ(got, (std::vector<std::string>{"first", "added"}));
}

// A listener that tears down the owner of a later listener's connection: the later one must not
// run (its captured owner is gone; calling it was a use-after-free).
TEST(Events, AListenerDestroyingAnotherListenersOwnerMidRaiseIsSafe) {
  struct Owner {
    std::vector<int> heard;
    Connection conn;
  };
  Event<int> ev;
  auto owner = std::make_unique<Owner>();
  std::vector<int> heard;
  Connection first = ev.connect([&](int v) {
    heard.push_back(v);
    // Resetting owner destroys its Connection, which unsubscribes the second listener before the
    // raise reaches it. The size of 1 checked below is the first listener alone.
    owner.reset();
  });
  owner->conn = ev.connect([o = owner.get()](int v) { o->heard.push_back(v); });
  ev.raise(7);
  EXPECT_EQ(heard, (std::vector<int>{7}));
  EXPECT_EQ(ev.size(), 1u);
}

TEST(Events, UnsubscribeByOwnerAndConnectionEndsWithItsScope) {
  Event<int> ev;
  int a = 0, b = 0, c = 0;
  int ownerTag = 0;
  ev.subscribe(&ownerTag, [&](int) { ++a; });
  ev.subscribe(&ownerTag, [&](int) { ++b; });
  {
    Connection conn = ev.connect([&](int) { ++c; });
    ev.raise(0);
  }
  // One call removes both listeners under the tag. The connection has already ended with its
  // block, so the second raise reaches nobody and each counter stays at 1.
  ev.unsubscribe(&ownerTag);
  ev.raise(0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
  EXPECT_TRUE(ev.empty());
}

class Listener : public Component {
 public:
  std::vector<std::string> heard;

 protected:
  void onCreated() override {
    listen<std::string>("panel_added", [this](const std::string& s) { heard.push_back(s); });
    listen<int>("firework_selected_position",
                [this](const int& p) { heard.push_back(std::to_string(p)); });
  }
};

TEST(EventBusTest, KeyedByNameAndPayloadTypeAndBoundToEnabledState) {
  Scene scene;
  EventBus::clear();
  auto& l = scene.createObject("L").addComponent<Listener>();
  // The literal has to arrive as a std::string, because the listener is registered for that type
  // and payload types must match.
  EventBus::publish("panel_added", "catalog");
  EventBus::publish("panel_added", 5);  // wrong payload type: not heard
  EventBus::publish("firework_selected_position", 3);
  EventBus::publish<std::string>("panel_removed", "x");  // other name
  l.setEnabled(false);
  // A payload published while the listener is disabled is dropped, not queued: after re-enabling
  // only "again" arrives.
  EventBus::publish("panel_added", "while disabled");
  l.setEnabled(true);
  EventBus::publish("panel_added", "again");
  EXPECT_EQ(l.heard, (std::vector<std::string>{"catalog", "3", "again"}));
  scene.destroy(l.object());
  scene.tick(0.1);
  EXPECT_EQ(EventBus::listenerCount(), 0u) << "subscriptions die with the component";
}

}  // namespace
}  // namespace glimora::engine

namespace glimora::engine {
namespace {

class Announcer {
 public:
  static inline ClassEvent<Announcer, int> OnAnnounced;
  static void announce(int v) { OnAnnounced.raise(v); }
};

// Only the owner raises or clears a class-wide event; anyone subscribes.
template <class E>
concept RaisableFromOutside = requires(E& e) {
  e.raise(1);
};
template <class E>
concept ClearableFromOutside = requires(E& e) {
  e.clear();
};
static_assert(!RaisableFromOutside<decltype(Announcer::OnAnnounced)>);
static_assert(!ClearableFromOutside<decltype(Announcer::OnAnnounced)>);
// A plain Event is the control: it shows that raise(1) is a valid expression, so the refusal above
// comes from access and not from a malformed call.
static_assert(RaisableFromOutside<Event<int>>);

TEST(Events, AClassWideEventIsRaisedByItsOwnerAndHeardByAnyone) {
  std::vector<int> heard;
  Connection c = Announcer::OnAnnounced.connect([&](int v) { heard.push_back(v); });
  Announcer::announce(3);
  c.disconnect();
  Announcer::announce(4);
  EXPECT_EQ(heard, (std::vector<int>{3}));
  EXPECT_TRUE(Announcer::OnAnnounced.empty());
}

}  // namespace
}  // namespace glimora::engine
