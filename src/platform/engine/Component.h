// Components: the behaviour attached to scene objects.
//
// Lifecycle callbacks, in this order for one component:
//   onCreated   once, when the component is added (for a template instance: after the whole
//               hierarchy exists, so lookups of siblings and children work);
//   onEnabled   each time it becomes enabled on an active object (right after onCreated when
//               it starts so);
//   onFirstRun  once, at the start of the first frame in which it is enabled on an active
//               object, before its first onUpdate;
//   onUpdate    each frame while enabled on an active object, in creation order;
//   onDisabled  each time it stops being enabled on an active object, and before destruction;
//   onDestroyed once, when it is destroyed (at the end of the frame destroy was asked in).
//
// A component owns its timed routines, scene timers and event-bus subscriptions; they die with
// it. Routines also stop when the object is deactivated. Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace glimora::engine {

class SceneObject;
class Scene;
class Transform;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  const std::string& name() const;  // the object's name

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;
  // Destroy was asked for (the component, or its object); it goes at the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }
  // Destroyed: its callbacks have run and handles read as gone.
  bool gone() const { return torndown_; }

  // Lookups on the same object and its hierarchy (defined in SceneObject.h).
  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;

  // A weak handle to this component as T (T must be this component's type or a base of it).
  template <class T>
  Handle<T> handleAs() {
    return Handle<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
  }

  // Timed routines. Starting runs the first step at once. Refused (logged, empty handle) while
  // the object is inactive or the component is being destroyed.
  RoutineHandle startRoutine(Routine routine);
  RoutineHandle startRoutine(std::string name, Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopRoutine(std::string_view name);  // every running routine started under that name
  void stopAllRoutines();
  bool isRoutineRunning(RoutineHandle handle) const;

  // Scene timers keyed by (this component, name): scheduling a name again replaces it.
  // `invoke` calls fn once after `delay` seconds; `invokeRepeating` after `delay`, then every
  // `rate` seconds (without drift). They keep running while the component is disabled and stop
  // when it is destroyed.
  void invoke(std::string name, double delay, std::function<void()> fn);
  void invokeRepeating(std::string name, double delay, double rate, std::function<void()> fn);
  void cancelInvoke(std::string_view name);
  void cancelInvoke();
  bool isInvoking(std::string_view name) const;
  bool isInvoking() const;

  // Event-bus subscription bound to this component: delivered only while it is enabled on an
  // active object; removed when it is destroyed.
  template <class T>
  void listen(std::string name, std::function<void(const T&)> fn);

 protected:
  virtual void onCreated() {}
  virtual void onEnabled() {}
  virtual void onFirstRun() {}
  virtual void onUpdate() {}
  virtual void onDisabled() {}
  virtual void onDestroyed() {}

 private:
  friend class SceneObject;
  friend class Scene;

  void listenErased(std::string name, std::type_index type, std::function<void(const void*)> fn);

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;        // onCreated has run
  bool enabledCalled_ = false;  // onEnabled ran more recently than onDisabled
  bool started_ = false;        // onFirstRun has run
  bool destroyRequested_ = false;
  bool torndown_ = false;
  std::size_t slot_ = 0;  // index in the scene's update list
  std::vector<std::uint64_t> busSubscriptions_;
};

}  // namespace glimora::engine

// The lookup templates above are defined with SceneObject; including it here lets a file that
// includes only this header use them.
#include "platform/engine/SceneObject.h"  // IWYU pragma: export
