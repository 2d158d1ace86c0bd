// A scroll view: a viewport through which a larger content rectangle is dragged by touch,
// glides on with inertia after release and, unless unrestricted, is held inside the viewport
// (springing back when elastic, stopping at the edge when clamped).
//
// The content is a child of the viewport (or of an object sharing its scale); the viewport is
// this object's own rectangle unless set. Positions are the content's anchored position.
// `onValueChanged` reports the normalised position once in every frame in which the content
// moved or changed size, whatever moved it (a drag, inertia, a snap, code).
//
// Per-frame work (inertia, elasticity, the change report) runs in the interface's systems
// stage after tweens, so a tween or snap that moves the content is reported in the same frame.
// Main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui {

class ScrollRect final : public engine::Component, public DragHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  RectTransform* content() const { return content_.get(); }
  void setContent(RectTransform* content);
  RectTransform* viewport() const;
  void setViewport(RectTransform* viewport);

  bool horizontal() const { return horizontal_; }
  void setHorizontal(bool on) { horizontal_ = on; }
  bool vertical() const { return vertical_; }
  void setVertical(bool on) { vertical_ = on; }
  MovementType movementType() const { return movementType_; }
  void setMovementType(MovementType t) { movementType_ = t; }
  // Seconds an elastic spring-back takes, roughly.
  float elasticity() const { return elasticity_; }
  void setElasticity(float seconds) { elasticity_ = seconds; }
  bool inertia() const { return inertia_; }
  void setInertia(bool on) { inertia_ = on; }
  // The fraction of the speed left after one second of gliding.
  float decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(float rate) { decelerationRate_ = rate; }

  // Content units per second.
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  void stopMovement() { velocity_ = Vec2(0.0f); }
  bool dragging() const { return dragging_; }

  // 0 shows the content's left (bottom) edge, 1 its right (top) edge.
  Vec2 normalizedPosition() const;
  void setNormalizedPosition(Vec2 p);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  void setHorizontalNormalizedPosition(float x);

  // While something else moves the content (a snap control), inertia and the edges leave it
  // alone. Counted, so two drivers can overlap.
  void beginDriven() { ++driven_; }
  void endDriven() { driven_ = driven_ > 0 ? driven_ - 1 : 0; }
  bool driven() const { return driven_ > 0; }

  engine::Event<Vec2> onValueChanged;
  engine::Event<> onDragStarted;
  engine::Event<> onDragEnded;

  // A control's subscriptions to the start and end of drags; dropping them unsubscribes.
  struct DragHooks {
    engine::Connection started;
    engine::Connection ended;
  };
  DragHooks hookDrags(std::function<void()> onStarted, std::function<void()> onEnded) {
    return {onDragStarted.connect(std::move(onStarted)), onDragEnded.connect(std::move(onEnded))};
  }

  // The content's active children that carry a RectTransform, in sibling order: the items a
  // snapping control moves between. Empty without content.
  std::vector<RectTransform*> activeContentItems() const;

  void onInitializePotentialDrag(PointerEventData& event) override;
  void onBeginDrag(PointerEventData& event) override;
  void onDrag(PointerEventData& event) override;
  void onEndDrag(PointerEventData& event) override;

  // The interface's systems stage.
  void lateUpdate(double dt);

 protected:
  void onCreated() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  struct Bounds {
    Vec2 min{0.0f}, max{0.0f};
    Vec2 size() const { return max - min; }
  };
  // Both in the content's parent's local space.
  Bounds viewBounds() const;
  Bounds contentBounds() const;
  // How far the content must move to be back inside the view after moving by `delta`.
  Vec2 calculateOffset(Vec2 delta) const;
  std::optional<Vec2> pointerInContentParent(Vec2 screen) const;

  engine::Handle<RectTransform> content_;
  engine::Handle<RectTransform> viewport_;
  bool horizontal_ = true;
  bool vertical_ = true;
  MovementType movementType_ = MovementType::Elastic;
  float elasticity_ = 0.1f;
  bool inertia_ = true;
  float decelerationRate_ = 0.135f;
  Vec2 velocity_{0.0f};
  bool dragging_ = false;
  int dragFinger_ = -1;
  Vec2 pointerStart_{0.0f};
  Vec2 contentStart_{0.0f};
  int driven_ = 0;
  bool havePrev_ = false;
  Vec2 prevPosition_{0.0f};
  Bounds prevContent_;
  Bounds prevView_;
};

}  // namespace glimora::ui
