/*
 * Captures sphere and box colliders as volumes and tests world points against them. A volume is a
 * snapshot: contains() uses only the stored values, so it must be taken again once the object
 * moves.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/fx/BoxCollider.h"
#include "platform/fx/SphereCollider.h"

namespace glimora::fx {

bool ColliderVolume::contains(const engine::Vec3& p) const {
  if (kind == Kind::Sphere) {
    engine::Vec3 d = p - worldCenter;
    return glm::dot(d, d) <= radiusSquared;
  }
  // In local space a turned or scaled box is axis-aligned, so three comparisons suffice.
  engine::Vec3 local = engine::Vec3(localFromWorld * engine::Vec4(p, 1.0f)) - center;
  return std::abs(local.x) <= halfSize.x && std::abs(local.y) <= halfSize.y &&
         std::abs(local.z) <= halfSize.z;
}

ColliderVolume SphereCollider::volume() const {
  const engine::Transform& t = transform();
  engine::Vec3 scale = glm::abs(t.lossyScale());
  // The largest axis scale keeps the volume a sphere: radius 1 under scale (1, 3, 2) becomes 3.
  float r = std::abs(radius) * std::max({scale.x, scale.y, scale.z});
  ColliderVolume v;
  v.kind = ColliderVolume::Kind::Sphere;
  v.worldCenter = t.transformPoint(center);
  v.radiusSquared = r * r;
  return v;
}

ColliderVolume BoxCollider::volume() const {
  ColliderVolume v;
  v.kind = ColliderVolume::Kind::Box;
  v.localFromWorld = transform().worldToLocal();
  v.center = center;
  v.halfSize = glm::abs(size) * 0.5f;
  return v;
}

}  // namespace glimora::fx
