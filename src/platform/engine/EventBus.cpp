/*
 * Keeps one process-wide list of listeners and delivers each payload, as an untyped pointer, to
 * those whose name and type both match. Publishing works on a copied list of shared pointers, so
 * callbacks may add or remove listeners while it runs.
 */
#include "platform/engine/EventBus.h"

#include <algorithm>
#include <vector>

namespace glimora::engine {
namespace {

struct Listener {
  std::uint64_t id;
  const Component* owner;
  std::string name;
  std::type_index type;
  std::function<void(const void*)> fn;
  bool removed = false;
};

struct Bus {
  std::vector<std::shared_ptr<Listener>> listeners;
  std::uint64_t nextId = 1;
};

Bus& bus() {
  static Bus b;
  return b;
}

}  // namespace

std::uint64_t EventBus::addListener(Component* owner, std::string name, std::type_index type,
                                    std::function<void(const void*)> fn) {
  auto& b = bus();
  auto l =
      std::make_shared<Listener>(Listener{b.nextId++, owner, std::move(name), type, std::move(fn)});
  b.listeners.push_back(l);
  return l->id;
}

void EventBus::removeListener(std::uint64_t id) {
  auto& ls = bus().listeners;
  for (auto& l : ls) {
    // Erasing drops only the bus's own reference; a publish already running holds another and
    // learns of the removal through this flag.
    if (l->id == id) l->removed = true;
  }
  std::erase_if(ls, [id](const auto& l) { return l->id == id; });
}

void EventBus::removeOwner(const Component* owner) {
  auto& ls = bus().listeners;
  for (auto& l : ls) {
    // A null owner matches every listener that is not bound to a component.
    if (l->owner == owner) l->removed = true;
  }
  std::erase_if(ls, [owner](const auto& l) { return l->owner == owner; });
}

std::size_t EventBus::listenerCount() {
  return bus().listeners.size();
}

// Ids keep counting up afterwards, so an old id cannot remove a newer listener.
void EventBus::clear() {
  for (auto& l : bus().listeners)
    l->removed = true;
  bus().listeners.clear();
}

void EventBus::publishErased(std::string_view name, std::type_index type, const void* payload) {
  std::vector<std::shared_ptr<Listener>> matching;
  for (auto& l : bus().listeners) {
    if (l->type == type && l->name == name) matching.push_back(l);
  }
  for (auto& l : matching) {
    // A listener whose owner was destroyed during this publish must not run.
    if (l->removed) continue;
    // Must follow the removed test, since a removed listener's owner may no longer exist.
    if (l->owner && !l->owner->isActiveAndEnabled()) continue;
    l->fn(payload);
  }
}

}  // namespace glimora::engine
