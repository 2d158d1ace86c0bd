// The event bus: messages keyed by name and payload type.
//
// A listener hears a message only when both the name and the payload type match. Listeners
// bound to a component (Component::listen) hear messages only while that component is
// enabled on an active object, and are removed when it is destroyed. Delivery is synchronous,
// in subscription order; listeners added or removed during a publish take effect after it.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/engine/Component.h"

namespace glimora::engine {

class EventBus {
 public:
  template <class T>
  static void publish(std::string_view name, const T& payload) {
    publishErased(name, std::type_index(typeid(T)), &payload);
  }
  static void publish(std::string_view name, const char* text) {
    publish<std::string>(name, std::string(text));
  }

  // A listener not bound to a component; remove it with `removeListener`.
  template <class T>
  static std::uint64_t subscribe(std::string name, std::function<void(const T&)> fn) {
    return addListener(nullptr, std::move(name), std::type_index(typeid(T)),
                       [fn = std::move(fn)](const void* p) { fn(*static_cast<const T*>(p)); });
  }

  static std::uint64_t addListener(Component* owner, std::string name, std::type_index type,
                                   std::function<void(const void*)> fn);
  static void removeListener(std::uint64_t id);
  static void removeOwner(const Component* owner);
  static std::size_t listenerCount();
  static void clear();

 private:
  static void publishErased(std::string_view name, std::type_index type, const void* payload);
};

template <class T>
void Component::listen(std::string name, std::function<void(const T&)> fn) {
  listenErased(std::move(name), std::type_index(typeid(T)),
               [fn = std::move(fn)](const void* p) { fn(*static_cast<const T*>(p)); });
}

}  // namespace glimora::engine
