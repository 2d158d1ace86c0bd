// The interface ray cast: which element is under a screen point.
//
// A graphic is hit when it is a ray-cast target, enabled on an active object under an active
// canvas, its rectangle (rotation and scale included) holds the point, and no RectMask2D
// above it clips the point away. Hits are ordered topmost first: later canvases (by sorting
// order) over earlier ones, and within a canvas later elements in depth-first sibling order
// over earlier ones, which is the draw order.
//
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace glimora::engine {
class Scene;
class SceneObject;
}  // namespace glimora::engine

namespace glimora::ui {

class Graphic;

struct RaycastHit {
  Graphic* graphic = nullptr;
  engine::SceneObject* object = nullptr;
};

class UiRaycaster {
 public:
  // The topmost hit, if any.
  static std::optional<RaycastHit> raycast(engine::Scene& scene, Vec2 screenPoint);
  // Every hit, topmost first.
  static std::vector<RaycastHit> raycastAll(engine::Scene& scene, Vec2 screenPoint);
};

}  // namespace glimora::ui
