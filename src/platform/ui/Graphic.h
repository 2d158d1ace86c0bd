// The base of everything an interface draws (images, raw images, text): a colour and whether
// the element takes taps (is a ray-cast target).
//
// A graphic sits on an object with a RectTransform (it adds one if the object has none) and
// covers that rectangle. The ray cast finds graphics only; a Button or ScrollRect takes the
// taps that land on the graphics of its object and its children.
//
// Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"

namespace glimora::ui {

class RectTransform;

class Graphic : public engine::Component {
 public:
  const Color& color() const { return color_; }
  void setColor(const Color& c) { color_ = c; }
  float alpha() const { return color_.a; }
  void setAlpha(float a) { color_.a = a; }

  // A graphic that is not a target is drawn but lets taps through to what lies below.
  bool raycastTarget() const { return raycastTarget_; }
  void setRaycastTarget(bool on) { raycastTarget_ = on; }

  // Null only before the component is created.
  RectTransform* rectTransform() const { return rect_; }

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  Color color_ = COLOR_WHITE;
  bool raycastTarget_ = true;
  RectTransform* rect_ = nullptr;
};

}  // namespace glimora::ui
