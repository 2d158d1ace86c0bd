// A screen canvas: the root of an interface hierarchy, sized to the device screen.
//
// Put it on a root object; it gives that object a RectTransform (if it has none) and drives
// it: the rectangle covers the screen, in canvas units. Canvas units are screen pixels unless a
// reference resolution is set, in which case the canvas keeps the reference's proportions
// (scale factor 2^lerp(log2(w / refW), log2(h / refH), match), as a designer's layout for one
// screen size keeps working on another).
//
// Canvases draw in ascending `sortingOrder`, ties in root order; inside a canvas, elements
// draw depth first in sibling order. The first canvas created in a scene that has no
// EventSystem creates one (an "EventSystem" root object), so the interface takes touches.
//
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/RectTransform.h"

namespace glimora::engine {
class Scene;
}

namespace glimora::ui {

class Canvas final : public engine::Component {
 public:
  // A canvas in the camera's picture is drawn into what the camera renders (a recording of the
  // camera shows it, as a watermark); the others lie over the screen only.
  bool inCameraPicture() const { return inCameraPicture_; }
  void setInCameraPicture(bool on) { inCameraPicture_ = on; }

  int sortingOrder() const { return sortingOrder_; }
  void setSortingOrder(int order) { sortingOrder_ = order; }

  // `match` 0 follows the width, 1 the height.
  void setReferenceResolution(Vec2 reference, float match);
  void clearReferenceResolution() { reference_.reset(); }
  float scaleFactor() const;
  // The canvas rectangle's size in canvas units.
  Vec2 size() const;

  // Null only before the component is created.
  RectTransform* rectTransform() const { return rect_; }

  // The canvases of a scene that are on active objects, in draw order (last on top).
  static std::vector<Canvas*> inDrawOrder(engine::Scene& scene);

  // The layout of a root canvas: the whole screen.
  RectTransform::Layout rootLayout() const;

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  int sortingOrder_ = 0;
  bool inCameraPicture_ = false;
  std::optional<Vec2> reference_;
  float match_ = 0.0f;
  RectTransform* rect_ = nullptr;
};

}  // namespace glimora::ui
