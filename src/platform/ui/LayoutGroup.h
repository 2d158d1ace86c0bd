// Lines up an element's active children in a row or a column, in sibling order, and can size
// the element to fit them (a carousel's content row).
//
// Children keep their own sizes; their anchors and anchored positions are set by the group:
// along the axis each child follows the previous one after `spacing`, starting `padding` in;
// across the axis it is aligned by `childAlignment`. The layout pass of each frame applies the
// group before laying out its children; `apply()` does it at once for code that needs the new
// positions in the same frame. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"

namespace glimora::ui {

class RectTransform;

class LayoutGroup final : public engine::Component {
 public:
  enum class Align { Start, Center, End };  // across the axis: bottom/left .. top/right

  Axis axis = Axis::Horizontal;
  float spacing = 0.0f;
  // Left, right, bottom, top.
  float paddingLeft = 0.0f, paddingRight = 0.0f, paddingBottom = 0.0f, paddingTop = 0.0f;
  Align childAlignment = Align::Center;
  // Size the element along the axis to hold the children and the padding.
  bool fitContent = false;

  void apply();

  RectTransform* rectTransform() const { return rect_; }

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  RectTransform* rect_ = nullptr;
};

}  // namespace glimora::ui
