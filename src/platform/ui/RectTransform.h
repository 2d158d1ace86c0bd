// The rectangle of an interface element, laid out inside its parent's rectangle.
//
// An element is placed by two anchor points (fractions of the parent's rectangle; equal for a
// fixed-size element, apart for one that stretches), a pivot (a fraction of its own rectangle:
// the point that the anchored position, the rotation and the scale refer to), the anchored
// position (the pivot's offset from the anchor reference point) and the size delta (the size
// beyond what the anchors span). In numbers, with parent size P and parent pivot q:
//
//   size      = (anchorMax - anchorMin) * P + sizeDelta
//   reference = (anchorMin + (anchorMax - anchorMin) * pivot - q) * P      (parent-local)
//   local     = reference + anchoredPosition
//
// The element's own local space has its origin at the pivot; `rect()` is its rectangle there.
// Local scale and rotation are those of the object's engine Transform; sibling order is the
// Transform's child order and is the draw order (later siblings draw over earlier ones).
//
// The engine Transform's local position mirrors the layout, so world-space code that moves the
// object (`transform().setPosition`) moves the element: such a move is taken into the anchored
// position. The mirror is written by every setter here, when the component is created, and by
// the layout pass each frame; children of a resized element catch up in that pass. Geometry
// queries (`rect`, `worldCorners`, ...) always compute from the current values and are exact at
// any time.
//
// World space of the interface is the screen: pixels, origin bottom left, y up. A root object
// with a Canvas is the screen; a RectTransform whose parent has none is laid out against the
// whole screen at scale 1.
//
// Main thread only.
#pragma once

#include <array>
#include <optional>

#include "platform/engine/Component.h"
#include "platform/ui/Geometry.h"

namespace glimora::ui {

class Canvas;
class Graphic;
class RectMask2D;
class LayoutGroup;

class RectTransform final : public engine::Component {
 public:
  // The geometry of one element in screen space: its local-to-screen map (origin at the pivot),
  // its size, and its pivot (which its children's layout needs).
  struct Layout {
    Affine2 toScreen;
    Vec2 size{0.0f};
    Vec2 pivot{0.5f};
  };

  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 anchoredPosition() const;
  Vec2 sizeDelta() const { return sizeDelta_; }
  void setAnchorMin(Vec2 v);
  void setAnchorMax(Vec2 v);
  void setAnchors(Vec2 min, Vec2 max);
  void setPivot(Vec2 v);
  void setAnchoredPosition(Vec2 v);
  void setSizeDelta(Vec2 v);
  // The lower-left and upper-right corners' offsets from their anchors.
  Vec2 offsetMin() const;
  Vec2 offsetMax() const;
  void setOffsetMin(Vec2 v);
  void setOffsetMax(Vec2 v);
  // Makes the element `size` long along `axis` without moving its anchors (the size delta
  // absorbs what the anchors do not span).
  void setSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors at the parent's corners, zero offsets: the element covers its parent.
  void stretchToParent();

  // Local rectangle (origin at the pivot) and size, in this element's own units.
  Rect rect() const;
  Vec2 size() const { return computeLayout().size; }

  // Scale and rotation live in the engine Transform; these are the interface's view of them.
  Vec3 localScale() const;
  void setLocalScale(Vec3 s);
  // Rotation about the screen normal, degrees; positive turns counter-clockwise on screen.
  float localRotationZ() const;
  void setLocalRotationZ(float degrees);
  void rotateZ(float degrees);

  // Sibling order (draw order).
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling();
  void setAsLastSibling();

  // The parent element, or null when the parent has no RectTransform (or there is none).
  RectTransform* parentRect() const;
  // The canvas this element draws on (the nearest Canvas above it), or null.
  Canvas* canvas() const;

  // --- Geometry in screen space ------------------------------------------------------------
  Layout computeLayout() const;
  // Corners in screen pixels: bottom left, top left, top right, bottom right.
  std::array<Vec2, 4> worldCorners() const;
  // The smallest screen rectangle holding the element (the element itself when unrotated).
  Rect worldRect() const;
  Vec2 worldCenter() const;
  bool containsScreenPoint(Vec2 screenPoint) const;
  // A screen point in this element's local space; empty when the element is scaled to nothing.
  std::optional<Vec2> screenPointToLocalPoint(Vec2 screenPoint) const;
  // The anchored position that puts this element's pivot at `screenPoint`; empty when the
  // parent is scaled to nothing.
  std::optional<Vec2> screenPointToAnchoredPosition(Vec2 screenPoint) const;
  // Where the pivot would be on screen with anchored position `anchored`.
  Vec2 anchoredPositionToScreenPoint(Vec2 anchored) const;

  // --- Used by the layout pass and the ray cast ---------------------------------------------
  // This element's layout inside a parent with layout `parent` (pure).
  Layout layoutIn(const Layout& parent) const;
  // The same, also writing the mirror into the engine Transform.
  Layout applyLayout(const Layout& parent);
  // The layout of the whole screen at scale 1 (the parent of a root element).
  static Layout screenLayout();
  Graphic* graphic() const { return graphic_; }
  RectMask2D* mask() const { return mask_; }
  LayoutGroup* layoutGroup() const { return layoutGroup_; }

 protected:
  void onCreated() override;

 private:
  friend class Canvas;
  friend class Graphic;
  friend class RectMask2D;
  friend class LayoutGroup;

  // The parent's layout, walking up the hierarchy.
  Layout parentLayout() const;
  Vec2 anchorReference(const Layout& parent) const;
  // Writes the mirror for the current values (after a setter).
  void sync();
  void writeMirror(const Layout& parent);

  Vec2 anchorMin_{0.5f};
  Vec2 anchorMax_{0.5f};
  Vec2 pivot_{0.5f};
  Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f, 100.0f};
  // The local position last written into the Transform; a difference is a move made through
  // the Transform and joins the anchored position.
  Vec2 mirror_{0.0f};
  bool mirrored_ = false;
  // Created: from then on the layout owns the Transform's local position. Before (while a
  // template builds, and while `instantiate` places the new root) it leaves it alone.
  bool live_ = false;
  // Components on the same object that the layout pass and the ray cast look for; each sets
  // and clears its own entry (same object, so the pointers never outlive their targets).
  Canvas* drivingCanvas_ = nullptr;
  Graphic* graphic_ = nullptr;
  RectMask2D* mask_ = nullptr;
  LayoutGroup* layoutGroup_ = nullptr;
};

}  // namespace glimora::ui
