#include "platform/ar/ARSession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/ar/ARDevice.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshRenderer.h"

namespace glimora::ar {

using engine::Vec2;
using engine::Vec3;

// --- Session origin ---------------------------------------------------------------------------

void ARSessionOrigin::onCreated() {
  if (camera) return;
  auto& cam = scene().createObject("AR Camera", &transform());
  cam.setTag("MainCamera");
  cam.transform().setLocalPosition(ARDevice::cameraStartPosition());
  cam.transform().setLocalEulerAngles(ARDevice::cameraStartEuler());
  auto& c = cam.addComponent<fx::Camera>();
  c.farClipPlane = DEFAULT_FAR_CLIP;
  c.nearClipPlane = 0.05f;
  cam.addComponent<ARCameraManager>();
  camera = c.handleAs<fx::Camera>();
}

void ARSessionOrigin::MakeContentAppearAt(engine::Transform& content, const Vec3& position,
                                          const engine::Quat& rotation) {
  content.setPositionAndRotation(position, rotation);
}

ARSessionOrigin* ARSessionOrigin::of(const engine::Scene& scene) {
  return scene.findObjectOfType<ARSessionOrigin>();
}

// --- Camera frames ----------------------------------------------------------------------------

ARLightEstimationData ARCameraManager::currentEstimate() {
  ARLightEstimationData d;
  if (!ARDevice::lightEstimateAvailable()) return d;
  float b = ARDevice::roomBrightness();
  d.averageBrightness = b;
  d.averageColorTemperature = ARDevice::COLOR_TEMPERATURE;
  d.colorCorrection = fx::Color(1.0f, 1.0f, 1.0f, 1.0f);
  return d;
}

void ARCameraManager::onUpdate() {
  ARCameraFrameEventArgs args{currentEstimate()};
  frameReceived.raise(args);
}

// --- Planes -----------------------------------------------------------------------------------

bool ARPlane::containsWorldPoint(const Vec3& world) const {
  // In metres of the plane's own frame: the object's scale only sizes the drawn mesh.
  Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  // Leaving out local.y is what drops the point onto the plane, so its height above or below does
  // not matter.
  Vec2 p(local.x, local.z);
  if (boundary.size() < 3) return false;
  // Convex polygon: the point is on the inner side of every edge (either winding).
  int sign = 0;
  // The cross product's sign tells which side of the edge the point is on. For the square of half
  // size 1, (2, 0) gives +2 on the first edge and -2 on the second, so it is outside.
  for (std::size_t i = 0; i < boundary.size(); ++i) {
    Vec2 a = boundary[i];
    Vec2 b = boundary[(i + 1) % boundary.size()];
    float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    int s = cross > 0.0f ? 1 : (cross < 0.0f ? -1 : 0);
    // Zero means the point is on the edge's line; the other edges decide, so points on the border
    // count as inside.
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

std::vector<ARPlane*> ARPlaneManager::trackables() const {
  std::vector<ARPlane*> out;
  for (auto& h : planes_)
    if (ARPlane* p = h.get()) out.push_back(p);
  return out;
}

namespace {

// What a detected plane looks like: a grid of soft white dots, one every DOT_SPACING metres,
// clear between them, so the floor shows through.
constexpr float DOT_SPACING = 0.12f;

std::shared_ptr<engine::Texture> planeDots() {
  // Built on the first call and then shared by every later caller, so changing its pixels would
  // change every material that uses it.
  static const std::shared_ptr<engine::Texture> dots = [] {
    constexpr int SIZE = 32;
    auto t = std::make_shared<engine::Texture>(engine::Texture{"ar_plane_dots", SIZE, SIZE, {}});
    t->rgba.reserve(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) {
        const float dx = (x + 0.5f) / SIZE - 0.5f, dy = (y + 0.5f) / SIZE - 0.5f;
        const float d = std::sqrt(dx * dx + dy * dy) / 0.12f;  // dot radius: 12 % of a cell
        // Opaque out to half a dot radius, then fading to clear at 1.5 radii; at exactly one
        // radius a is 0.5, stored as 127.
        const float a = std::clamp(1.5f - d, 0.0f, 1.0f);
        t->rgba.insert(t->rgba.end(), {255, 255, 255, static_cast<std::uint8_t>(a * 255.0f)});
      }
    return t;
  }();
  return dots;
}

}  // namespace

void ARPlaneManager::grow(ARPlane& plane, float h) {
  plane.boundary = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  plane.transform().setLocalScale(Vec3(2.0f * h, 1.0f, 2.0f * h));
  if (auto* r = plane.object().getComponent<fx::MeshRenderer>()) {
    if (const auto& m = r->sharedMaterial()) {
      // The repeat count follows the size, so dots keep their spacing as the plane grows: about
      // 16.7 cells across at h = 1 and 66.7 at h = 4.
      const float cells = 2.0f * h / DOT_SPACING;
      m->setTextureScale(fx::Material::MAIN_TEXTURE, {cells, cells});
    }
  }
}

void ARPlaneManager::onUpdate() {
  scanned_ += static_cast<float>(engine::Time::deltaTime());
  if (planes_.empty()) {
    if (scanned_ < DETECTION_DELAY) return;
    auto& obj = scene().createObject("ARPlane", &transform());
    auto& r = obj.addComponent<fx::MeshRenderer>();
    r.mesh = "plane";
    auto material = std::make_shared<fx::Material>("ARPlaneMaterial");
    material->setMainTexture(planeDots());
    material->setColor("_TexTintColor", fx::Color(1.0f, 1.0f, 1.0f, PLANE_ALPHA));
    // Under anything laid on the floor.
    material->setFloat("_Queue", -2.0f);
    r.setSharedMaterial(material);
    auto& plane = obj.addComponent<ARPlane>();
    grow(plane, FIRST_HALF_SIZE);
    planes_.push_back(plane.handleAs<ARPlane>());
    planeAdded.raise(plane);
    return;
  }
  float t = std::clamp((scanned_ - DETECTION_DELAY) / GROW_TIME, 0.0f, 1.0f);
  float h = FIRST_HALF_SIZE + (ARDevice::ROOM_HALF_SIZE - FIRST_HALF_SIZE) * t;
  for (ARPlane* p : trackables())
    if (p->boundary.empty() || std::abs(p->boundary[1].x - h) > 1e-6f) grow(*p, h);
}

// --- Ray casts --------------------------------------------------------------------------------

bool ARRaycastManager::Raycast(const Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
                               TrackableType) const {
  // Cleared before the camera check, so a false result always leaves the list empty.
  hits.clear();
  fx::Camera* cam = fx::Camera::mainOf(scene());
  if (!cam) return false;
  fx::Ray ray = cam->screenPointToRay(screenPoint);
  for (ARPlane* plane : scene().findObjectsOfType<ARPlane>()) {
    Vec3 normal = plane->transform().up();
    float denom = glm::dot(normal, ray.direction);
    // A ray almost parallel to the plane would make the division below blow up.
    if (std::abs(denom) < 1e-6f) continue;
    // From 1.4 above a level plane, a direction with y = -0.5 gives t = -1.4 / -0.5 = 2.8. Zero or
    // less means the plane is not in front of the ray's origin.
    float t = glm::dot(plane->transform().position() - ray.origin, normal) / denom;
    if (t <= 0.0f) continue;
    Vec3 point = ray.origin + ray.direction * t;
    if (!plane->containsWorldPoint(point)) continue;
    // Face the way the camera looks, turned about the plane's up axis only.
    Vec3 forward = cam->transform().forward();
    forward -= normal * glm::dot(forward, normal);
    // Looking straight along the normal leaves almost nothing to normalise, so the plane's own
    // rotation is used instead.
    engine::Quat rot = glm::length(forward) > 1e-4f
                           ? engine::lookRotation(glm::normalize(forward), normal)
                           : plane->transform().rotation();
    hits.push_back({{point, rot}, t, plane->handleAs<ARPlane>()});
  }
  std::sort(hits.begin(), hits.end(),
            [](const ARRaycastHit& a, const ARRaycastHit& b) { return a.distance < b.distance; });
  return !hits.empty();
}

}  // namespace glimora::ar
