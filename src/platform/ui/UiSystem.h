// The interface's per-scene machinery: the registry of canvases, scroll views, snap controls,
// pagers and tweens, and the two frame hooks that drive them.
//
//   input stage   : the EventSystem's pointer events (right after the frame's touches);
//   systems stage : tweens, then scroll views (inertia, edges, their change reports), then snap
//                   controls and pagers (which start their settling moves), then the layout
//                   pass.
//
// Hooks rather than per-component updates keep this order fixed whatever order the components
// were created in, and run the pointer events before any game update of the frame.
//
// One UiSystem exists per scene, made the first time an interface component is created there;
// it lives as long as the scene (the scene owns its hooks, the hooks own it). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Handle.h"

namespace glimora::engine {
class Scene;
}

namespace glimora::ui {

class Canvas;
class EventSystem;
class ScrollRect;
class ScrollSnap;
class PagedScroller;
struct TweenRecord;

class UiSystem {
 public:
  static UiSystem& of(engine::Scene& scene);
  // Without making one.
  static UiSystem* find(engine::Scene& scene);

  explicit UiSystem(engine::Scene& scene);
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  engine::Scene& scene() const { return scene_; }

  // Registries (components add and remove themselves).
  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);
  // Live canvases in creation order.
  std::vector<Canvas*> canvases() const;
  void addScrollRect(ScrollRect& s);
  void removeScrollRect(ScrollRect& s);
  void addScrollSnap(ScrollSnap& s);
  void removeScrollSnap(ScrollSnap& s);
  void addPager(PagedScroller& p);
  void removePager(PagedScroller& p);
  EventSystem* eventSystem() const { return eventSystem_.get(); }
  // The first input system wins; false when another one is current.
  bool claimEventSystem(EventSystem& es);
  void releaseEventSystem(EventSystem& es);
  // Makes an "EventSystem" object when the scene has none (done by the first canvas).
  void ensureEventSystem();

  // Tweens.
  std::shared_ptr<TweenRecord> addTween(std::shared_ptr<TweenRecord> t);
  const std::vector<std::shared_ptr<TweenRecord>>& tweens() const { return tweens_; }

  // The parts of the systems stage, callable on their own by tests and tools.
  void advanceTweens();
  void layout();
  void systems(double dt);

 private:
  void input();

  engine::Scene& scene_;
  // Handles: a component destroyed in the middle of a walk reads as gone, not dangling.
  std::vector<engine::Handle<Canvas>> canvases_;
  std::vector<engine::Handle<ScrollRect>> scrollRects_;
  std::vector<engine::Handle<ScrollSnap>> snaps_;
  std::vector<engine::Handle<PagedScroller>> pagers_;
  engine::Handle<EventSystem> eventSystem_;
  bool makingEventSystem_ = false;
  std::vector<std::shared_ptr<TweenRecord>> tweens_;
};

}  // namespace glimora::ui
