// The AR session's scene components: the session origin with its camera, the camera's frame
// source with the light estimate, the plane manager that detects the room's floor, the planes
// it finds, and the ray caster that hits them from screen points.
//
// Every component works on the scene it lives in; the camera is the origin's `camera` (an
// fx::Camera on an object tagged "MainCamera"). Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/fx/Camera.h"
#include "platform/fx/Color.h"

namespace glimora::ar {

struct Pose {
  engine::Vec3 position{0.0f};
  engine::Quat rotation = engine::identityQuat();
};

// What one camera frame says about the room's light; a field is empty when not measured.
struct ARLightEstimationData {
  std::optional<float> averageBrightness;
  std::optional<float> averageColorTemperature;  // kelvin
  std::optional<fx::Color> colorCorrection;
};

struct ARCameraFrameEventArgs {
  ARLightEstimationData lightEstimation;
};

// The AR origin rig: its `camera` is the device's camera. Creating it adds the camera child
// ("AR Camera", tagged "MainCamera") at the device's start pose, unless one is given.
class ARSessionOrigin : public engine::Component {
 public:
  static constexpr float DEFAULT_FAR_CLIP = 20.0f;

  engine::Handle<fx::Camera> camera;

  // Moves the session so that `content` appears at `position` and `rotation` in the camera's
  // view: here the session space is the world, so the content is simply posed there.
  void MakeContentAppearAt(engine::Transform& content, const engine::Vec3& position,
                           const engine::Quat& rotation);

  static ARSessionOrigin* of(const engine::Scene& scene);

 protected:
  void onCreated() override;
};

// The camera's frame source: raises `frameReceived` once per frame with the light estimate.
class ARCameraManager : public engine::Component {
 public:
  engine::Event<const ARCameraFrameEventArgs&> frameReceived;

  // The estimate the device reports now.
  static ARLightEstimationData currentEstimate();

 protected:
  void onUpdate() override;
};

// One detected plane: horizontal, with a convex polygon in its own x-z plane (metres around
// its centre). Its object carries a mesh renderer ("plane", a unit square scaled to the
// polygon's extent) whose material has "_TexTintColor".
class ARPlane : public engine::Component {
 public:
  std::vector<engine::Vec2> boundary;

  // Whether the world point, dropped onto the plane, lies inside the polygon.
  bool containsWorldPoint(const engine::Vec3& world) const;
};

// Plane detection. While enabled, the floor is found after DETECTION_DELAY seconds of
// scanning; its polygon then grows to the room's floor over GROW_TIME seconds. Disabling the
// manager stops detection; planes already found stay as they are.
class ARPlaneManager : public engine::Component {
 public:
  static constexpr float DETECTION_DELAY = 1.0f;
  static constexpr float FIRST_HALF_SIZE = 1.0f;
  static constexpr float GROW_TIME = 2.0f;
  static constexpr float PLANE_ALPHA = 0.7f;

  // The detected planes, in the order found.
  std::vector<ARPlane*> trackables() const;
  engine::Event<ARPlane&> planeAdded;

  float scanningTime() const { return scanned_; }

 protected:
  void onUpdate() override;

 private:
  void grow(ARPlane& plane, float halfSize);
  float scanned_ = 0.0f;
  std::vector<engine::Handle<ARPlane>> planes_;
};

enum class TrackableType { PlaneWithinPolygon };

struct ARRaycastHit {
  Pose pose;
  float distance = 0.0f;  // from the camera
  engine::Handle<ARPlane> trackable;
};

// Ray casts from screen points against the detected planes, nearest first.
class ARRaycastManager : public engine::Component {
 public:
  // Clears `hits` and fills it; true when anything was hit. Hits lie inside a plane's polygon;
  // their rotation is the plane's, turned to face the same way as the camera (yaw only).
  bool Raycast(const engine::Vec2& screenPoint, std::vector<ARRaycastHit>& hits,
               TrackableType type = TrackableType::PlaneWithinPolygon) const;
};

}  // namespace glimora::ar
