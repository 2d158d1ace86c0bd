/*
 * Keeps the parent and child links of the hierarchy and derives world poses by walking up the
 * parents on each call. No world value is cached, so a change to an ancestor shows at once.
 * Relinking updates the child's parent pointer, the parent's child list and, through the owner,
 * the scene's list of roots. The world setters convert their argument into the parent's space and
 * store only local values.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "platform/engine/SceneObject.h"

namespace glimora::engine {

void Transform::detachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  if (parent && (parent == this || parent->isChildOf(*this))) return;  // would make a cycle
  // Read before relinking, because these getters go through parent_.
  Vec3 worldPos = position();
  Quat worldRot = rotation();
  Vec3 worldScale = lossyScale();
  const bool wasRoot = parent_ == nullptr;
  detachFromParent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // The scene's list of roots follows: a root that gets a parent leaves it, an object whose
  // parent goes joins it at the end (the scene walks and destroys its objects from there).
  if (wasRoot && parent_) owner_.leaveRoots();
  if (!wasRoot && !parent_) owner_.setRootIndex(INT_MAX);
  if (keepWorldPose) {
    setPosition(worldPos);
    setRotation(worldRot);
    Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1.0f);
    // A zero parent scale cannot be divided out, so the world scale is then stored unchanged.
    // Otherwise a world scale of 6 under a parent scale of 2 gives a local scale of 3.
    auto safeDiv = [](float a, float b) { return b == 0.0f ? a : a / b; };
    localScale_ = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                   safeDiv(worldScale.z, parentScale.z)};
  }
  // Runs last, when the links and the root list are final, since it can call into components.
  owner_.refreshActiveInHierarchy();
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_)
    t = t->parent_;
  return *t;
}

Transform* Transform::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// For "a/b" the first pass finds the child a and the second looks for b below it. Only the first
// sibling with a matching name is followed, without backtracking. An empty path returns this
// transform.
Transform* Transform::find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_) {
      if (c->owner_.name() == name) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

// A transform does not count as its own child, which is why setParent tests for itself separately.
bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = parent_; t; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) return owner_.rootIndex();
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) {
    owner_.setRootIndex(index);
    return;
  }
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // Clamped after the removal, so the index counts the remaining siblings. Moving A to 2 in A, B,
  // C leaves B, C, then inserts at the end: B, C, A.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::setAsLastSibling() {
  setSiblingIndex(std::numeric_limits<int>::max());
}

Mat4 Transform::localToWorld() const {
  Mat4 local = trs(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorld() * local : local;
}

Mat4 Transform::worldToLocal() const {
  return glm::inverse(localToWorld());
}

Vec3 Transform::position() const {
  return parent_ ? Vec3(parent_->localToWorld() * Vec4(localPosition_, 1.0f)) : localPosition_;
}

// Composed from quaternions instead of being taken from the matrix, so scale does not enter into
// it; normalising limits rounding drift.
Quat Transform::rotation() const {
  return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

Vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const Vec3& world) {
  localPosition_ = parent_ ? Vec3(parent_->worldToLocal() * Vec4(world, 1.0f)) : world;
}

// Solves parent * local = world for the local rotation.
void Transform::setRotation(const Quat& world) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

Vec3 Transform::transformPoint(const Vec3& local) const {
  return Vec3(localToWorld() * Vec4(local, 1.0f));
}

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
  return Vec3(worldToLocal() * Vec4(world, 1.0f));
}

// A local delta is turned by the rotation but not scaled, so its length is in world units.
void Transform::translate(const Vec3& delta, bool inWorldSpace) {
  setPosition(position() + (inWorldSpace ? delta : rotation() * delta));
}

void Transform::rotate(const Vec3& eulerDegrees, bool inWorldSpace) {
  Quat r = euler(eulerDegrees);
  // Multiplying on the left turns about the world axes, on the right about the object's own.
  if (inWorldSpace) {
    setRotation(r * rotation());
  } else {
    setLocalRotation(localRotation_ * r);
  }
}

void Transform::lookAt(const Vec3& worldTarget, const Vec3& worldUp) {
  setRotation(lookRotation(worldTarget - position(), worldUp));
}

}  // namespace glimora::engine
