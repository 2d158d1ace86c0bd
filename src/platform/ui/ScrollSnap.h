// The horizontal scroll-snap control: keeps one item of a scroll view's content row centred.
//
// It lives on the scroll view's object (next to its ScrollRect); the items are the active
// children of the content, in sibling order. `moveTo` brings an item's centre to the centre
// of the viewport, at once or over a duration; after the player drags the row and lets go, it
// glides with the scroll view's inertia and then, once slower than `settleSpeed`, snaps to
// the item nearest the centre. The content must leave room for the end items to reach the
// centre (padding of half a viewport, or an unrestricted scroll view); a snap does not fight
// the scroll view's edges while it moves.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "base/Status.h"
#include "platform/engine/Event.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Tween.h"

namespace glimora::ui {

class ScrollSnap final : public engine::Component {
 public:
  enum class IndexType {
    PositionIndex,  // counts the active items only
    SiblingIndex,   // counts every child of the content, active or not
  };
  struct MoveRequest {
    IndexType indexType = IndexType::PositionIndex;
    int index = 0;
    bool jump = false;  // true: at once; false: over `duration`
    float duration = 0.3f;
  };
  static ScrollSnap* get(engine::SceneObject& scrollView);
  static ScrollSnap& getOrAdd(engine::SceneObject& scrollView);
  // Destroys this control at the end of the frame; a move in progress stops where it is.
  void destroy();

  // Fails (with the reason, nothing moved) when there is no scroll view or content, the
  // index names no item, the duration is negative or not a number, or the control is being
  // destroyed.
  Status moveTo(const MoveRequest& request);

  std::vector<RectTransform*> items() const;
  // The active item whose centre is nearest the viewport's centre; -1 without items.
  int centeredIndex() const;
  // The item a move is going to, or -1.
  int targetIndex() const { return moving_ ? target_ : -1; }
  bool moving() const { return moving_; }

  float settleSpeed = 100.0f;  // content units per second
  float snapDuration = 0.3f;   // seconds, for the snap after a drag
  Ease ease = Ease::OutCubic;  // of timed moves

  // Raised when a move (requested or after a drag) ends, with the item's position index.
  engine::Event<int> onMoveEnded;

  ScrollRect* scrollRect() const { return scroll_.get(); }

  // The interface's systems stage, after the scroll views.
  void lateUpdate(double dt);

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  // Takes the scroll view to move and listens to its drags.
  void follow(ScrollRect& s);
  // The content position that centres `item`.
  Vec2 centringPosition(RectTransform& content, RectTransform& item) const;
  void stopMove();
  void finishMove();
  Status moveToItem(int positionIndex, bool jump, float duration);

  engine::Handle<ScrollRect> scroll_;
  ScrollRect::DragHooks drag_;
  TweenHandle tween_;
  bool moving_ = false;
  int target_ = -1;
  bool released_ = false;  // a drag ended and the row has not snapped since
};

}  // namespace glimora::ui
