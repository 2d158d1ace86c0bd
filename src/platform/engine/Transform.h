// A scene object's place in the hierarchy and in space.
//
// Local position, rotation and scale are relative to the parent; world values are derived on
// demand. Children keep a sibling order (draw order for interface elements). Setting a
// parent keeps the world pose unless asked otherwise. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace glimora::engine {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& object() const { return owner_; }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  void setParent(Transform* parent, bool keepWorldPose = true);
  Transform& root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* child(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // Direct child by name, or a "/"-separated path of names below this transform.
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& ancestor) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling();

  // Local pose.
  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p) { localPosition_ = p; }
  void setLocalRotation(const Quat& q) { localRotation_ = glm::normalize(q); }
  void setLocalScale(const Vec3& s) { localScale_ = s; }
  Vec3 localEulerAngles() const { return eulerAngles(localRotation_); }
  void setLocalEulerAngles(const Vec3& degrees) { localRotation_ = euler(degrees); }

  // World pose.
  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  Vec3 eulerAnglesWorld() const { return eulerAngles(rotation()); }
  void setPosition(const Vec3& world);
  void setRotation(const Quat& world);
  void setEulerAngles(const Vec3& degrees) { setRotation(euler(degrees)); }
  void setPositionAndRotation(const Vec3& p, const Quat& q) { setPosition(p), setRotation(q); }

  Vec3 forward() const { return rotation() * VEC_FORWARD; }
  Vec3 right() const { return rotation() * VEC_RIGHT; }
  Vec3 up() const { return rotation() * VEC_UP; }

  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(const Vec3& world) const {
    return glm::inverse(rotation()) * world;
  }

  void translate(const Vec3& delta, bool inWorldSpace = false);
  // Rotates by Euler angles, about the local axes (default) or the world axes.
  void rotate(const Vec3& eulerDegrees, bool inWorldSpace = false);
  void lookAt(const Vec3& worldTarget, const Vec3& worldUp = VEC_UP);

 private:
  friend class SceneObject;
  friend class Scene;
  void detachFromParent();

  SceneObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = identityQuat();
  Vec3 localScale_{1.0f};
};

}  // namespace glimora::engine
