// Scene objects: named, tagged nodes of the scene hierarchy that carry components.
//
// The scene owns every object (create them through Scene::createObject or instantiate);
// everything else refers to them through handles. An object is active in the hierarchy when
// it and all its ancestors are active. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

namespace glimora::engine {

class Scene;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  SceneObject(Scene& scene, std::string name, std::uint64_t id);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Scene& scene() const { return scene_; }
  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  // Names from the scene root down to this object, joined with "/".
  std::string path() const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  // Raised after any object's own active flag changes (the interface layer traces these).
  static inline ClassEvent<SceneObject, SceneObject&> ActiveSelfChanged;

  // Destroy was asked for; the object goes at the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }
  // Destroyed: its callbacks have run and handles read as gone.
  bool gone() const { return torndown_; }
  // Survives scene loads (with its children). Marked inside a hierarchy that leaves, it is
  // lifted out to the root, keeping its world pose.
  void keepOnSceneLoad() { keepOnLoad_ = true; }
  bool keptOnSceneLoad() const { return keepOnLoad_; }

  Handle<SceneObject> handle() { return Handle<SceneObject>(shared_from_this()); }

  // Adds a component. Its onCreated (and onEnabled, if active) run before this returns,
  // unless the object is being built from a template, where they run once the whole
  // hierarchy exists.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *component;
    attach(std::move(component));
    return ref;
  }

  template <class T>
  T* getComponent() const {
    for (auto& c : components_) {
      if (c->torndown_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
      if (c->torndown_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // Depth first, this object first; inactive objects are skipped unless asked for.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (Transform* c : transform_.children()) {
      if (auto* t = c->object().getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
      if (auto* c = t->object().getComponent<T>()) return c;
    }
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;

  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (T* t : getComponents<T>())
      out.push_back(t);
    for (Transform* c : transform_.children())
      c->object().collectInChildren<T>(out, includeInactive);
  }

  void attach(std::shared_ptr<Component> component);
  // Recomputes activeInHierarchy for this subtree, running onEnabled/onDisabled and stopping
  // routines as it changes.
  void refreshActiveInHierarchy();
  int rootIndex() const;
  void setRootIndex(int index);  // joins the roots if it is not one
  void leaveRoots();

  Scene& scene_;
  std::uint64_t id_;
  std::string name_;
  std::string tag_ = "Untagged";
  Transform transform_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  bool keepOnLoad_ = false;
  bool torndown_ = false;
  std::vector<std::shared_ptr<Component>> components_;
};

// Component lookups, forwarded to the object.
template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
  return object_->getComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::getComponentsInChildren(bool includeInactive) const {
  return object_->getComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
  return object_->getComponentInParent<T>();
}

}  // namespace glimora::engine
