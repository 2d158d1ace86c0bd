/*
 * Holds an object's components and keeps its active state in step with its ancestors, sending
 * onEnabled and onDisabled when that state changes. Attached components are registered with the
 * Scene, and their onCreated runs at once or after the open template build. Root order lives in
 * the Scene's list, which is edited here directly.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Scene.h"

namespace glimora::engine {

SceneObject::SceneObject(Scene& scene, std::string name, std::uint64_t id)
    : scene_(scene), id_(id), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

std::string SceneObject::path() const {
  std::vector<const std::string*> names;
  for (const Transform* t = &transform_; t; t = t->parent())
    names.push_back(&t->object().name());
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += **it;
  }
  return out;
}

void SceneObject::attach(std::shared_ptr<Component> component) {
  component->object_ = this;
  components_.push_back(component);
  scene_.registerComponent(*component);
  if (scene_.buildDepth_ > 0) {
    scene_.pendingCreate_.push_back(std::move(component));
  } else {
    scene_.runCreated(*component);
  }
}

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  refreshActiveInHierarchy();
  ActiveSelfChanged.raise(*this);
}

void SceneObject::refreshActiveInHierarchy() {
  Transform* parent = transform_.parent();
  // Active means switched on here and under each ancestor, so a change must travel down the tree.
  bool now = activeSelf_ && (!parent || parent->object().activeInHierarchy_) && !torndown_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Copy: a callback may add components to this object.
    auto comps = components_;
    for (auto& c : comps) {
      if (c->torndown_ || !c->created_) continue;
      // enabledCalled_ keeps the two callbacks strictly alternating.
      if (now && c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->onEnabled();
      } else if (!now) {
        if (c->enabledCalled_) {
          c->enabledCalled_ = false;
          c->onDisabled();
        }
        // Routines end for good here and do not resume on reactivation; timers are left alone.
        scene_.stopRoutines(*c, std::nullopt);
      }
    }
  }
  auto children = transform_.children();
  for (Transform* child : children)
    child->object().refreshActiveInHierarchy();
}

int SceneObject::rootIndex() const {
  auto& roots = scene_.roots_;
  // An object that is not a root yields the number of roots.
  return static_cast<int>(std::find(roots.begin(), roots.end(), this) - roots.begin());
}

void SceneObject::leaveRoots() {
  auto& roots = scene_.roots_;
  roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
}

void SceneObject::setRootIndex(int index) {
  auto& roots = scene_.roots_;
  roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
  // Clamped after the removal: with three roots, index 5 becomes 2, the last place.
  index = std::clamp(index, 0, static_cast<int>(roots.size()));
  roots.insert(roots.begin() + index, this);
}

}  // namespace glimora::engine
