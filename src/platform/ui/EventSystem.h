// The interface input system: turns the frame's touches into pointer events for interface
// elements, and keeps the currently selected element.
//
// For each touch (by finger id):
//  - Began: the ray cast picks the topmost element under the touch; the nearest object at or
//    above it that handles presses receives `onPointerDown` (failing that, the nearest that
//    handles clicks becomes the press target), and the nearest drag handler is told a drag may
//    follow. Pressing a Selectable selects it; pressing anything else clears the selection.
//  - Moved: once the touch has travelled DRAG_THRESHOLD pixels, the drag handler gets
//    `onBeginDrag`, then `onDrag` on every move. If the press target is another object, it is
//    released then (`onPointerUp`) and can no longer be clicked, so dragging a scroll view
//    that started on one of its buttons does not press the button.
//  - Ended or Canceled: the press target gets `onPointerUp`, then `onPointerClick` if the touch
//    ends over it (the click handler under the touch is the press target) and no drag started;
//    a drag gets `onEndDrag`.
// Handlers are components that also derive from the handler interfaces below; they are found
// by walking up from the element hit and must be enabled on an active object.
//
// Events run in the frame's input stage, right after the touches are read and before any
// component's first run or update, so every update of the frame sees their effects.
//
// The first EventSystem of a scene is the current one (`current()`); switching it off
// (`setEnabled(false)` or deactivating its object) stops interface input: touches in progress
// are released without clicks, nothing is reported under the pointer and nothing new is
// pressed. Main thread only.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Geometry.h"

namespace glimora::engine {
class Scene;
}

namespace glimora::ui {

struct PointerEventData {
  int fingerId = 0;
  Vec2 position{0.0f};       // screen pixels
  Vec2 delta{0.0f};          // since the previous event of this touch
  Vec2 pressPosition{0.0f};  // where the touch began
  bool dragging = false;
  // The object the touch began on (the topmost element hit), when it still exists.
  engine::Handle<engine::SceneObject> pressedOn;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(PointerEventData& event) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(PointerEventData& event) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(PointerEventData& event) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  // The touch went down over this handler: a drag may follow (scroll views stop gliding).
  virtual void onInitializePotentialDrag(PointerEventData&) {}
  virtual void onBeginDrag(PointerEventData& event) = 0;
  virtual void onDrag(PointerEventData& event) = 0;
  virtual void onEndDrag(PointerEventData& event) = 0;
};
// Marks an element that can be selected (buttons). Selection is what `currentSelectedObject`
// reports.
class SelectableTag {
 public:
  virtual ~SelectableTag() = default;
  virtual bool canBeSelected() const = 0;
};

class EventSystem final : public engine::Component {
 public:
  static constexpr float DRAG_THRESHOLD = 10.0f;  // pixels

  // The current scene's input system, or null when it has none.
  static EventSystem* current();
  static EventSystem* of(engine::Scene& scene);

  // Whether a touch (any touch when `fingerId` is negative) belongs to the interface: it
  // began over an element that takes taps (a ray-cast target), or it is over one now. A touch
  // that began over an element keeps belonging to the interface until it ends, the frame of
  // its end included, even when the element went away under it (a button that closes its
  // popup on release) or the finger slid off it. Whatever acts on the world behind the
  // interface asks this first, so one tap never does both. False while input is off.
  static bool isPointerOverGameObject(int fingerId = -1);
  bool pointerOverGameObject(int fingerId = -1) const;

  engine::SceneObject* currentSelectedObject() const { return selected_.get(); }
  void setSelectedObject(engine::SceneObject* object);

  // Input is on while this component is enabled on an active object.
  bool inputOn() const { return isActiveAndEnabled(); }

  // Runs the frame's pointer events (called by the interface's input stage).
  void process();

 protected:
  void onCreated() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  struct Pointer {
    PointerEventData data;
    engine::Handle<engine::SceneObject> pressTarget;
    engine::Handle<engine::SceneObject> dragTarget;
    bool eligibleForClick = false;
  };
  void began(Pointer& p);
  void moved(Pointer& p);
  void ended(Pointer& p);
  void releaseAll();

  std::map<int, Pointer> pointers_;
  // Fingers whose touch began over an element: kept until the frame after the touch ended.
  std::set<int> interfaceTouches_;
  std::set<int> endedTouches_;
  engine::Handle<engine::SceneObject> selected_;
};

// The nearest object at or above `from` with an enabled component of type H on an active
// object, and that component; {nullptr, nullptr} when none.
template <class H>
std::pair<engine::SceneObject*, H*> findHandler(engine::SceneObject* from) {
  for (engine::SceneObject* o = from; o;
       o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    for (auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c.get())) return {o, h};
    }
  }
  return {nullptr, nullptr};
}

}  // namespace glimora::ui
