/*
 * Gives components their public face while the scene does the work: routines and timers are
 * forwarded to it with the component as their owner, and an empty optional in place of a name
 * means every name. Enabling is handled here, through flags that pair each `onDisabled` with an
 * earlier `onEnabled`.
 */
#include "platform/engine/Component.h"

#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace glimora::engine {

Component::~Component() = default;

Transform& Component::transform() const {
  return object_->transform();
}
Scene& Component::scene() const {
  return object_->scene();
}
const std::string& Component::name() const {
  return object_->name();
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !torndown_ && object_ && object_->activeInHierarchy();
}

// Before `onCreated`, after teardown or on an inactive object only the wish is stored and no
// callback runs. `enabledCalled_` changes before the callback, so a component that disables itself
// inside `onEnabled` gets its `onDisabled` at once, nested in that call.
void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!created_ || torndown_ || !object_->activeInHierarchy()) return;
  if (enabled && !enabledCalled_) {
    enabledCalled_ = true;
    onEnabled();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    onDisabled();
  }
}

RoutineHandle Component::startRoutine(Routine routine) {
  return scene().startRoutine(*this, "", std::move(routine));
}

RoutineHandle Component::startRoutine(std::string name, Routine routine) {
  return scene().startRoutine(*this, std::move(name), std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) {
  scene().stopRoutine(*this, handle);
}
void Component::stopRoutine(std::string_view name) {
  scene().stopRoutines(*this, name);
}
void Component::stopAllRoutines() {
  scene().stopRoutines(*this, std::nullopt);
}
bool Component::isRoutineRunning(RoutineHandle handle) const {
  return scene().routineRunning(*this, handle);
}

void Component::invoke(std::string name, double delay, std::function<void()> fn) {
  scene().schedule(*this, std::move(name), delay, 0.0, std::move(fn));
}

void Component::invokeRepeating(std::string name, double delay, double rate,
                                std::function<void()> fn) {
  // A rate of 0.0 is what `invoke` passes to `schedule` for a timer that fires once, so it cannot
  // also mean repeating.
  if (rate <= 0.0) {
    Log::line("invokeRepeating '" + name + "': the rate must be above zero");
    return;
  }
  scene().schedule(*this, std::move(name), delay, rate, std::move(fn));
}

void Component::cancelInvoke(std::string_view name) {
  scene().cancelTimers(*this, name);
}
void Component::cancelInvoke() {
  scene().cancelTimers(*this, std::nullopt);
}
bool Component::isInvoking(std::string_view name) const {
  return scene().hasTimer(*this, name);
}
bool Component::isInvoking() const {
  return scene().hasTimer(*this, std::nullopt);
}

void Component::listenErased(std::string name, std::type_index type,
                             std::function<void(const void*)> fn) {
  busSubscriptions_.push_back(EventBus::addListener(this, std::move(name), type, std::move(fn)));
}

}  // namespace glimora::engine
