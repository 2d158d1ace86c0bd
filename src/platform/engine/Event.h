// Class-wide events: lists of callbacks that a class raises (`static Event<int> OnCoinsChanged`).
//
// Raising with no listener does nothing. Changes made during a raise are safe:
//   - a listener subscribed during a raise is first called by the next raise;
//   - a listener removed during a raise (unsubscribe, clear, or its Connection dropped) is not
//     called again, not even later in the same raise, so a listener may destroy whatever owns
//     another listener's connection.
// `subscribe` returns an id; a listener subscribed with an owner can be removed by owner, and
// `connect` gives an RAII Connection that unsubscribes when it goes out of scope.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace glimora::engine {

// Unsubscribes in its destructor. Movable, not copyable.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, {})) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      disconnect();
      disconnect_ = std::exchange(o.disconnect_, {});
    }
    return *this;
  }
  ~Connection() { disconnect(); }
  void disconnect() {
    if (disconnect_) std::exchange(disconnect_, {})();
  }

 private:
  std::function<void()> disconnect_;
};

template <class... Args>
class Event {
 public:
  using Fn = std::function<void(Args...)>;

  std::uint64_t subscribe(Fn fn) { return subscribe(nullptr, std::move(fn)); }
  std::uint64_t subscribe(const void* owner, Fn fn) {
    auto id = state_->nextId++;
    state_->listeners.push_back({id, owner, std::make_shared<Listener>(std::move(fn))});
    return id;
  }
  Connection connect(Fn fn) {
    auto id = subscribe(std::move(fn));
    std::weak_ptr<State> weak = state_;
    return Connection([weak, id] {
      if (auto s = weak.lock()) remove(*s, [id](const Entry& l) { return l.id == id; });
    });
  }
  void unsubscribe(std::uint64_t id) {
    remove(*state_, [id](const Entry& l) { return l.id == id; });
  }
  void unsubscribe(const void* owner) {
    remove(*state_, [owner](const Entry& l) { return l.owner == owner; });
  }

  void raise(Args... args) const {
    if (state_->listeners.empty()) return;
    // The snapshot fixes who may be called (later subscribers wait for the next raise); the live
    // flag, checked right before each call, drops those removed since the raise began.
    auto snapshot = state_->listeners;
    for (auto& l : snapshot)
      if (l.listener->live) l.listener->fn(args...);
  }
  void operator()(Args... args) const { raise(args...); }

  bool empty() const { return state_->listeners.empty(); }
  std::size_t size() const { return state_->listeners.size(); }
  void clear() {
    remove(*state_, [](const Entry&) { return true; });
  }

 private:
  struct Listener {
    explicit Listener(Fn f) : fn(std::move(f)) {}
    Fn fn;
    bool live = true;
  };
  struct Entry {
    std::uint64_t id;
    const void* owner;
    std::shared_ptr<Listener> listener;
  };
  struct State {
    std::vector<Entry> listeners;
    std::uint64_t nextId = 1;
  };
  template <class Pred>
  static void remove(State& state, Pred pred) {
    std::erase_if(state.listeners, [&](const Entry& l) {
      if (!pred(l)) return false;
      l.listener->live = false;
      return true;
    });
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A class-wide event whose raising side belongs to its owner: everyone may subscribe (the sink
// side: subscribe, connect, unsubscribe), only `Owner` may raise or clear it, so no class can
// raise another's event. Declared as `static inline engine::ClassEvent<Owner, Args...> OnX;`.
// Tests that stand in for the owner use EventTestAccess (tests/support/EventTestAccess.h).
struct EventTestAccess;

template <class Owner, class... Args>
class ClassEvent {
 public:
  using Fn = typename Event<Args...>::Fn;

  std::uint64_t subscribe(Fn fn) { return event_.subscribe(std::move(fn)); }
  std::uint64_t subscribe(const void* owner, Fn fn) {
    return event_.subscribe(owner, std::move(fn));
  }
  Connection connect(Fn fn) { return event_.connect(std::move(fn)); }
  void unsubscribe(std::uint64_t id) { event_.unsubscribe(id); }
  void unsubscribe(const void* owner) { event_.unsubscribe(owner); }
  bool empty() const { return event_.empty(); }
  std::size_t size() const { return event_.size(); }

 private:
  friend Owner;
  friend struct EventTestAccess;

  void raise(Args... args) const { event_.raise(args...); }
  void operator()(Args... args) const { event_.raise(args...); }
  void clear() { event_.clear(); }

  Event<Args...> event_;
};

}  // namespace glimora::engine
