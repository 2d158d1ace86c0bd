// Lets a test stand in for the owner of a class-wide event: raise or clear it as the owner
// would. Only tests include this.
#pragma once

#include <utility>

#include "platform/engine/Event.h"

namespace glimora::engine {

struct EventTestAccess {
  template <class Owner, class... Args, class... Given>
  static void raise(const ClassEvent<Owner, Args...>& event, Given&&... args) {
    event.raise(std::forward<Given>(args)...);
  }
  template <class Owner, class... Args>
  static void clear(ClassEvent<Owner, Args...>& event) {
    event.clear();
  }
};

}  // namespace glimora::engine
