// Class-wide events: lists of callbacks that a class raises (`static Event<int> OnCoinsChanged`).
//
// Raising with no listener does nothing. Subscribing or unsubscribing during a raise is safe
// and takes effect after it: the raise calls the listeners that were subscribed when it began.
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
    state_->listeners.push_back({id, owner, std::make_shared<Fn>(std::move(fn))});
    return id;
  }
  Connection connect(Fn fn) {
    auto id = subscribe(std::move(fn));
    std::weak_ptr<State> weak = state_;
    return Connection([weak, id] {
      if (auto s = weak.lock()) std::erase_if(s->listeners, [id](auto& l) { return l.id == id; });
    });
  }
  void unsubscribe(std::uint64_t id) {
    std::erase_if(state_->listeners, [id](auto& l) { return l.id == id; });
  }
  void unsubscribe(const void* owner) {
    std::erase_if(state_->listeners, [owner](auto& l) { return l.owner == owner; });
  }

  void raise(Args... args) const {
    if (state_->listeners.empty()) return;
    auto snapshot = state_->listeners;  // changes during the raise apply after it
    for (auto& l : snapshot)
      (*l.fn)(args...);
  }
  void operator()(Args... args) const { raise(args...); }

  bool empty() const { return state_->listeners.empty(); }
  std::size_t size() const { return state_->listeners.size(); }
  void clear() { state_->listeners.clear(); }

 private:
  struct Entry {
    std::uint64_t id;
    const void* owner;
    std::shared_ptr<Fn> fn;
  };
  struct State {
    std::vector<Entry> listeners;
    std::uint64_t nextId = 1;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace glimora::engine
